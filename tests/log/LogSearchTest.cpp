/*
 * Checks the search over a folder of message logs. The fixture writes two months of one account's
 * conversations, and one record for another account, through LogWriter. Each test then calls
 * SearchLogs, ReadLogAround or ParseLogRecords on those files. SearchLogs is expected to list hits
 * newest first, each with the record's time, partner name, file, position and matching line.
 * ReadLogAround is expected to return the records around a hit's position and the hit's index
 * among them. Some tests rewrite the January file by hand to show that damaged, unmarked and UTF-8
 * logs are still read.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "log/LogRecord.h"
#include "log/LogSearch.h"
#include "log/LogWriter.h"
#include "tests/support/TestUtil.h"

namespace quillon {
using quillon::test::ReadAll;

namespace {

const QString kOwn = QStringLiteral("own@quillon.test");

// spare is filled with the partner's account; the {FID} template test below shows it naming the
// partner's folder even when the user is the sender.
MessageRecord Said(const QString& account, const QString& name, const QString& partner,
                   const QString& text) {
    MessageRecord record;
    record.senderAccount = account;
    record.senderName = name;
    record.spare = partner;
    record.text = text;
    return record;
}

// Every test time falls in 2007 with zero seconds, so hits print as 2007/MM/DD-HH:MM:00.
QDateTime At(int month, int day, int hour, int minute) {
    return QDateTime(QDate(2007, month, day), QTime(hour, minute, 0));
}

// Replaces the file with exactly these bytes, creating its folder first; ASSERT_TRUE in a void
// helper only returns from the helper, so the calling test goes on after a failed open.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class LogSearchTest : public ::testing::Test {
  protected:
    LogSearchTest() : folder(dir.path()) {
        const LogWriter own(folder, QString(), kOwn);
        const QString peer = QStringLiteral("peer@quillon.test");
        const QString friendAccount = QStringLiteral("friend@quillon.test");
        // January: a conversation with 피어; February: with 친구, in another file.
        own.Append(Said(peer, QStringLiteral("피어"), peer, QStringLiteral("Hello there")),
                   At(1, 31, 14, 5));
        // The user's own line matches "hello" only without regard to case, and it also holds the
        // Korean search word.
        own.Append(Said(kOwn, QStringLiteral("나"), peer, QStringLiteral("안녕하세요 HELLO")),
                   At(1, 31, 14, 6));
        // A two-line text with CRLF: the search reports only the matching second line, and
        // ReadLogAround returns the text with LF.
        own.Append(Said(friendAccount, QStringLiteral("친구"), friendAccount,
                        QStringLiteral("첫 줄\r\n둘째 줄에 안녕")),
                   At(2, 1, 9, 30));
        own.Append(Said(kOwn, QStringLiteral("나"), friendAccount, QStringLiteral("bye")),
                   At(2, 1, 9, 31));
        // Another account's file in the same folder is not ours to search.
        const LogWriter other(folder, QString(), QStringLiteral("other@quillon.test"));
        other.Append(Said(peer, QStringLiteral("피어"), peer, QStringLiteral("hello other")),
                     At(1, 2, 3, 4));
    }

    // Removes the folder and every log in it when the fixture is destroyed.
    QTemporaryDir dir;
    // Declared after dir, so dir is built first and folder can read dir.path() in the initializer
    // list.
    QString folder;
};

TEST_F(LogSearchTest, HitsAcrossTwoMonthsCaseInsensitiveNewestFirst) {
    const LogSearchResult hello = SearchLogs(folder, kOwn, QStringLiteral("hElLo"));
    // Both hits are in January, yet two files are counted, so filesSearched counts every file of
    // kOwn, not only the files with hits.
    EXPECT_EQ(hello.filesSearched, 2);
    ASSERT_EQ(hello.hits.size(), 2u);
    // The own line names the partner of the conversation, not the user.
    EXPECT_EQ(hello.hits[0].time, QStringLiteral("2007/01/31-14:06:00"));
    EXPECT_EQ(hello.hits[0].partner, QStringLiteral("피어"));
    EXPECT_EQ(hello.hits[0].line, QStringLiteral("안녕하세요 HELLO"));
    EXPECT_EQ(hello.hits[1].time, QStringLiteral("2007/01/31-14:05:00"));
    EXPECT_EQ(hello.hits[1].line, QStringLiteral("Hello there"));

    // This word is in the February second line and the January own line, so the February hit sorts
    // first across the two files.
    const LogSearchResult korean = SearchLogs(folder, kOwn, QStringLiteral("안녕"));
    ASSERT_EQ(korean.hits.size(), 2u);
    EXPECT_EQ(korean.hits[0].time, QStringLiteral("2007/02/01-09:30:00"));
    EXPECT_TRUE(korean.hits[0].file.endsWith(QStringLiteral("own@quillon.test_200702.txt")));
    EXPECT_EQ(korean.hits[0].partner, QStringLiteral("친구"));
    // Only the matching line of the two-line text is reported.
    EXPECT_EQ(korean.hits[0].line, QStringLiteral("둘째 줄에 안녕"));
    EXPECT_TRUE(korean.hits[1].file.endsWith(QStringLiteral("own@quillon.test_200701.txt")));

    EXPECT_TRUE(SearchLogs(folder, kOwn, QStringLiteral("없는 말")).hits.empty());
    // Names are found; the time and account of every header are not text.
    EXPECT_TRUE(SearchLogs(folder, kOwn, QStringLiteral("quillon.test")).hits.empty());
    EXPECT_TRUE(SearchLogs(folder, kOwn, QStringLiteral("2007/01")).hits.empty());
    const LogSearchResult byName = SearchLogs(folder, kOwn, QStringLiteral("친구"));
    ASSERT_EQ(byName.hits.size(), 1u);
    EXPECT_EQ(byName.hits[0].time, QStringLiteral("2007/02/01-09:30:00"));
    // Without an account every file is searched.
    EXPECT_EQ(SearchLogs(folder, QString(), QStringLiteral("hello")).hits.size(), 3u);
}

TEST_F(LogSearchTest, FilesNamedByPartnerAreFoundByTheUsersOwnRecords) {
    const LogWriter byPartner(folder + QStringLiteral("/byfid"), QStringLiteral("{FID}/%Y%m.txt"),
                              kOwn);
    // Append refuses a folder that does not exist (see the writer tests), so byfid must be created
    // before the first write.
    QDir().mkpath(folder + QStringLiteral("/byfid"));
    const QString peer = QStringLiteral("peer@quillon.test");
    byPartner.Append(Said(kOwn, QStringLiteral("나"), peer, QStringLiteral("unique words")),
                     At(3, 1, 1, 1));
    const LogSearchResult result = SearchLogs(folder, kOwn, QStringLiteral("UNIQUE"));
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_TRUE(result.hits[0].file.endsWith(QStringLiteral("byfid/peer@quillon.test/200703.txt")));
}

// The hit's file and position lead back to the February record. Five records are asked for on each
// side, but February holds only two, and the hit is the first.
TEST_F(LogSearchTest, ChoosingAHitReadsTheConversationAroundIt) {
    const LogSearchResult result = SearchLogs(folder, kOwn, QStringLiteral("둘째"));
    ASSERT_EQ(result.hits.size(), 1u);
    const LogExcerpt excerpt = ReadLogAround(result.hits[0].file, result.hits[0].position, 5, 5);
    ASSERT_EQ(excerpt.entries.size(), 2u);
    ASSERT_EQ(excerpt.index, 0);
    EXPECT_EQ(excerpt.entries[0].senderName, QStringLiteral("친구"));
    // The whole text comes back, with the CRLF that was written read as LF.
    EXPECT_EQ(excerpt.entries[0].text, QStringLiteral("첫 줄\n둘째 줄에 안녕"));
    EXPECT_EQ(excerpt.entries[1].text, QStringLiteral("bye"));
    EXPECT_EQ(excerpt.entries[1].senderAccount, kOwn);
}

// Files as a crash, another program or an older version may leave them.
TEST_F(LogSearchTest, DamagedAndOlderFilesAreStillRead) {
    // The January file as the fixture wrote it: the mark, then two records.
    const QString january = folder + QStringLiteral("/own@quillon.test_200701.txt");
    const QByteArray whole = ReadAll(january);
    const QString cutRecord =
        QStringLiteral("[2007/01/31-15:00:00] 피어<peer@quillon.test>\r\ncut off in the mid");
    // cutRecord as UTF-16 with the low byte first, as the writer stores it, built by hand so cases
    // can cut it at any byte.
    QByteArray utf16;
    for (const QChar c : cutRecord)
        utf16 += QByteArray(1, char(c.unicode() & 0xFF)) + QByteArray(1, char(c.unicode() >> 8));

    // Each case gives the bytes for January and the number of records ParseLogRecords should find.
    // mid(2) drops the two mark bytes. A lone "d" leaves an odd byte count, so a character is only
    // half there. left(30) keeps 15 characters, "[2007/01/31-15:", which stops inside the
    // timestamp. whole + whole yields four records.
    const struct {
        const char* name;
        QByteArray bytes;
        int records;
    } cases[] = {
        {"no mark", whole.mid(2), 2},
        {"cut inside a character", whole + utf16 + QByteArray("d"), 3},
        {"cut inside a header", whole + utf16.left(30), 2},
        {"a mark in the middle", whole + whole, 4},
        {"UTF-8 with LF only",
         QStringLiteral("[2007/01/30-10:00:00] 피어<peer@quillon.test>\n"
                        "hello from an older file\n")
             .toUtf8(),
         1},
    };
    // Each case is written over January and then searched again. The February records hold no
    // "hello", so every hit comes from the rewritten file.
    for (const auto& c : cases) {
        WriteFile(january, c.bytes);
        const auto entries = ParseLogRecords(ReadLogText(january));
        EXPECT_EQ(static_cast<int>(entries.size()), c.records) << c.name;
        const LogSearchResult result = SearchLogs(folder, kOwn, QStringLiteral("hello"));
        ASSERT_FALSE(result.hits.empty()) << c.name;
        // back() is the oldest hit; it must still carry a time, and its position must lead to an
        // entry containing "hello".
        const LogHit& hit = result.hits.back();
        EXPECT_FALSE(hit.time.isEmpty()) << c.name;
        // The default counts are used; index must point into entries at the matching record.
        const LogExcerpt excerpt = ReadLogAround(hit.file, hit.position);
        ASSERT_GE(excerpt.index, 0) << c.name;
        EXPECT_TRUE(excerpt.entries[excerpt.index].text.contains(QStringLiteral("hello"),
                                                                 Qt::CaseInsensitive))
            << c.name;
    }
    // The cut record keeps the text it has.
    WriteFile(january, whole + utf16);
    // Without the stray byte, the cut record still parses as a third entry that keeps its partial
    // text.
    const auto entries = ParseLogRecords(ReadLogText(january));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.back().text, QStringLiteral("cut off in the mid"));
}

TEST_F(LogSearchTest, ALongLineShowsTheMatchAndANonLogFileGivesHitsWithoutARecord) {
    const LogWriter own(folder, QString(), kOwn);
    // The text is 5000 x's, " 바늘 " and 5000 y's: 10004 characters with the match in the middle.
    own.Append(Said(kOwn, QStringLiteral("나"), kOwn,
                    QString(5000, QLatin1Char('x')) + QStringLiteral(" 바늘 ") +
                        QString(5000, QLatin1Char('y'))),
               At(4, 1, 1, 1));
    // Notes of the user's own beside the logs, one long line without records.
    WriteFile(folder + QStringLiteral("/own@quillon.test_notes.txt"),
              QString(300000, QLatin1Char('z')).toUtf8() + QByteArray(" 바늘"));

    // The notes file starts with the account's name but has no record header, and it still gives a
    // hit.
    const LogSearchResult result = SearchLogs(folder, kOwn, QStringLiteral("바늘"));
    ASSERT_EQ(result.hits.size(), 2u);
    // The record's hit, which has a time, sorts before the notes hit, which has none.
    EXPECT_EQ(result.hits[0].time, QStringLiteral("2007/04/01-01:01:00"));
    EXPECT_TRUE(result.hits[0].line.contains(QStringLiteral(" 바늘 ")));
    // The long line is cut to at most 301 characters that still include the match.
    EXPECT_LE(result.hits[0].line.size(), 301);
    EXPECT_TRUE(result.hits[1].time.isEmpty());
    EXPECT_TRUE(result.hits[1].line.endsWith(QStringLiteral("바늘")));
}

}  // namespace
}  // namespace quillon
