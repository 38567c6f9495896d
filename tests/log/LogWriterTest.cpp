/*
 * Tests LogWriter, the record encoding and trimming functions, and the expansion of file-name
 * templates. A LogWriter takes a folder, a name template and the user's account. FilePath and
 * Append fill the template from that account, the partner and the time, and Append adds one
 * encoded record, starting a new file with two mark bytes. The tests compare exact file bytes,
 * list every file under a temporary root to show nothing lands outside the logs folder, and cover
 * refused templates, a missing folder and a write cut short by a file-size limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "log/LogFileName.h"
#include "log/LogRecord.h"
#include "log/LogSearch.h"
#include "log/LogWriter.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TraceCapture.h"

namespace quillon {
using quillon::test::ReadAll;

namespace {

const QString kOwn = QStringLiteral("own@quillon.test");
const QString kPeer = QStringLiteral("peer@quillon.test");
// Has nonzero seconds so the header shows them; adding 61 seconds gives 14:06:10.
const QDateTime kJanuary(QDate(2007, 1, 31), QTime(14, 5, 9));

// Predicts file bytes exactly: each QChar becomes its low byte, then its high byte, so a character
// beyond the BMP takes two such pairs.
QByteArray Utf16(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// By default the peer is both sender and partner; pass sender and name to make the user's own
// line.
MessageRecord Record(const QString& text, const QString& sender = kPeer,
                     const QString& name = QStringLiteral("피어"), const QString& partner = kPeer) {
    MessageRecord record;
    record.senderAccount = sender;
    record.senderName = name;
    record.spare = partner;
    record.text = text;
    return record;
}

// Every file under `root`, relative to it.
QStringList FilesUnder(const QString& root) {
    QStringList files;
    // Hidden and System are included so a dot file or a special file would still be listed;
    // sorting gives a stable order for comparing lists.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

class LogWriterTest : public ::testing::Test {
  protected:
    // The log folder sits one level down, so anything written beside it shows.
    LogWriterTest() : folder(root.path() + QStringLiteral("/logs")) { QDir().mkpath(folder); }

    // Declared before folder, whose initializer reads root.path().
    QTemporaryDir root;
    QString folder;
};

TEST_F(LogWriterTest, NewFileStartsWithTheMarkAndAnExistingOneGetsNoSecond) {
    const LogWriter writer(folder, QString::fromUtf16(kDefaultLogTemplate), kOwn);
    const QString path = folder + QStringLiteral("/own@quillon.test_200701.txt");
    // FilePath can be asked without writing: the default name is the user's account, an
    // underscore, then year and month.
    ASSERT_EQ(writer.FilePath(kPeer, kJanuary), path);

    // The trailing blank and CRLF of the text are trimmed; a record is the bracketed time,
    // name<account>, CRLF, the text, CRLF.
    ASSERT_EQ(writer.Append(Record(QStringLiteral("hello \r\n")), kJanuary),
              LogWriteResult::kWritten);
    const QByteArray first =
        Utf16(QStringLiteral("[2007/01/31-14:05:09] 피어<peer@quillon.test>\r\nhello\r\n"));
    // Only a new file gets the two mark bytes first.
    EXPECT_EQ(ReadAll(path), QByteArrayLiteral("\xFF\xFE") + first);

    // 14:05:09 plus 61 seconds is 14:06:10, still in January, so the record goes to the same file.
    const QDateTime later = kJanuary.addSecs(61);
    ASSERT_EQ(writer.Append(Record(QStringLiteral("답장"), kOwn, QStringLiteral("나")), later),
              LogWriteResult::kWritten);
    // The second record follows the first directly, with no second mark.
    EXPECT_EQ(ReadAll(path),
              QByteArrayLiteral("\xFF\xFE") + first +
                  Utf16(QStringLiteral("[2007/01/31-14:06:10] 나<own@quillon.test>\r\n답장\r\n")));
    // The partner is not part of the default name.
    EXPECT_EQ(FilesUnder(root.path()), QStringList{"logs/own@quillon.test_200701.txt"});
}

// The file already holds bytes that are not a log; they are kept, no mark is added, and the record
// goes after them.
TEST_F(LogWriterTest, AFileThatHoldsSomethingIsAppendedToNeverTruncated) {
    const QString path = folder + QStringLiteral("/own@quillon.test_200701.txt");
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(QByteArrayLiteral("older bytes"));
    existing.close();

    const LogWriter writer(folder, QString(), kOwn);  // empty template = the default
    ASSERT_EQ(writer.Append(Record(QStringLiteral("x")), kJanuary), LogWriteResult::kWritten);
    EXPECT_EQ(ReadAll(path),
              QByteArrayLiteral("older bytes") +
                  Utf16(QStringLiteral("[2007/01/31-14:05:09] 피어<peer@quillon.test>\r\nx\r\n")));
}

// Only trailing ASCII space, tab, CR and LF are dropped, and inner line breaks stay. Each case
// also checks that EncodeLogRecord applies the same trim.
TEST(LogRecordTest, TrailingBlanksLineBreaksAndTabsAreTrimmedOnlyAtTheEnd) {
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {"hello \r\n", "hello"},
        {"hello\t\t", "hello"},
        {"hello\n\n\r \t", "hello"},
        {"  two words ", "  two words"},
        {"line1\r\nline2 \r\n", "line1\r\nline2"},
        {" \r\n\t", ""},
        {"안녕\u3000", "안녕\u3000"},  // only ASCII blanks are trimmed
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TrimLogText(text), QString::fromUtf8(c.kept)) << c.text;
        EXPECT_EQ(EncodeLogRecord(kJanuary, QStringLiteral("n"), QStringLiteral("a"), text),
                  Utf16(QStringLiteral("[2007/01/31-14:05:09] n<a>\r\n%1\r\n")
                            .arg(QString::fromUtf8(c.kept))))
            << c.text;
    }
}

// Folders in a template are created whether they are split by "/" or "\"; doubled or leading
// slashes collapse, so "//{UID}//{FID}_%H%M.log" ends up as own/peer_1405.log inside logs.
TEST_F(LogWriterTest, TemplateFoldersAreCreatedWithEitherSeparator) {
    const struct {
        const char* nameTemplate;
        const char* file;
    } cases[] = {
        {"{FID}/%Y%m.txt", "logs/peer@quillon.test/200701.txt"},
        {"{UID}\\%Y\\%m-%d.txt", "logs/own@quillon.test/2007/01-31.txt"},
        {"//{UID}//{FID}_%H%M.log", "logs/own@quillon.test/peer@quillon.test_1405.log"},
    };
    for (const auto& c : cases) {
        const LogWriter writer(folder, QString::fromUtf8(c.nameTemplate), kOwn);
        ASSERT_EQ(writer.Append(Record(QStringLiteral("hi")), kJanuary), LogWriteResult::kWritten)
            << c.nameTemplate;
        const QString path = root.path() + QLatin1Char('/') + QString::fromUtf8(c.file);
        EXPECT_TRUE(ReadAll(path).startsWith("\xFF\xFE")) << c.file;
    }
    // Exactly three files: one for each template, and the separators made no extra file.
    EXPECT_EQ(FilesUnder(root.path()).size(), 3);
}

// Dots, separators, control characters, "%" signs and an empty name are each tried as the partner
// and as the user's own account, under templates that put an account in a folder name, in the file
// name, or in both.
TEST_F(LogWriterTest, HostileAccountsNeverWriteOutsideTheFolder) {
    const char* accounts[] = {
        "../../evil",  "..",         "/etc/passwd", "a/../../b",     "\\..\\..\\x",   ".hidden",
        "line\nbreak", "%n%t%Y..%m", "..\\",        "....//....//x", "tab\there\x7f", "",
        "./.",         "~/x",
    };
    const char* templates[] = {"{FID}/%Y%m.txt", "{FID}", "{UID}/{FID}.txt", "x{FID}y/{FID}"};
    int written = 0;
    for (const char* t : templates) {
        for (const char* account : accounts) {
            const QString hostile = QString::fromUtf8(account);
            // A stranger names themselves; the user's own account is no safer.
            for (const auto& [own, partner] :
                 {std::pair{kOwn, hostile}, std::pair{hostile, kPeer}}) {
                const LogWriter writer(folder, QString::fromUtf8(t), own);
                // An empty path means the name was refused; any other path must stay under folder
                // once cleaned.
                const QString path = writer.FilePath(partner, kJanuary);
                if (path.isEmpty())
                    continue;
                EXPECT_TRUE(QDir::cleanPath(path).startsWith(folder + QLatin1Char('/')))
                    << path.toStdString();
                const auto result = writer.Append(
                    Record(QStringLiteral("x"), partner, QStringLiteral("n"), partner), kJanuary);
                // There are 4 templates × 14 accounts × 2 roles = 112 attempts. Over 80 must be
                // written under safe names rather than refused.
                written += result == LogWriteResult::kWritten;
            }
        }
    }
    EXPECT_GT(written, 80);
    // Every part of every path under root must lie in logs/, start with no dot and hold no
    // character below 0x20.
    for (const QString& file : FilesUnder(root.path())) {
        EXPECT_TRUE(file.startsWith(QStringLiteral("logs/"))) << file.toStdString();
        for (const QString& part : file.split(QLatin1Char('/'))) {
            EXPECT_FALSE(part.startsWith(QLatin1Char('.'))) << file.toStdString();
            for (const QChar c : part)
                EXPECT_GE(c.unicode(), 0x20) << file.toStdString();
        }
    }
    // Nothing beside the log folder, and no folder above it was touched.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"logs"});
}

TEST(LogFileNameTest, SafeAccountsAndTemplatesThatClimbOut) {
    EXPECT_EQ(SafeAccountName(QStringLiteral("../../evil")), QStringLiteral("______evil"));
    EXPECT_EQ(SafeAccountName(QStringLiteral(".hidden")), QStringLiteral("_hidden"));
    EXPECT_EQ(SafeAccountName(QString()), QStringLiteral("_"));
    EXPECT_EQ(SafeAccountName(QStringLiteral("a\\b\nc")), QStringLiteral("a_b_c"));
    EXPECT_EQ(SafeAccountName(QStringLiteral("first.last@host.test")),
              QStringLiteral("first.last@host.test"));

    // A ".." part climbs out with either separator, but "..x" is only a name, and a leading "/" or
    // "./" is not flagged.
    const struct {
        const char* nameTemplate;
        bool climbs;
    } cases[] = {
        {"{UID}_%Y%m.txt", false}, {"../x.txt", true},        {"a/../../x", true},
        {"..\\x", true},           {"a\\..\\x", true},        {"..", true},
        {"..x/y", false},          {"/abs/{FID}.txt", false}, {"./{UID}", false},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.nameTemplate);
        EXPECT_EQ(TemplateClimbsOut(t), c.climbs) << c.nameTemplate;
        // ExpandLogName returns the name's parts, and nothing for exactly the templates that climb
        // out.
        EXPECT_EQ(ExpandLogName(t, kOwn, kPeer, kJanuary).has_value(), !c.climbs) << c.nameTemplate;
    }
    // An account's "%" is never a time field.
    EXPECT_EQ(ExpandLogName(QStringLiteral("{FID}-%Y"), kOwn, QStringLiteral("%Y%m"), kJanuary),
              QStringList{"%Y%m-2007"});
}

// A climbing template is refused before any file is opened; Append does not create a missing
// folder, so gone stays absent.
TEST_F(LogWriterTest, ATemplateThatClimbsOutOrAMissingFolderWritesNothing) {
    const LogWriter climbing(folder, QStringLiteral("../{UID}.txt"), kOwn);
    EXPECT_EQ(climbing.Append(Record(QStringLiteral("x")), kJanuary),
              LogWriteResult::kRefusedTemplate);
    const LogWriter missing(folder + QStringLiteral("/gone"), QString(), kOwn);
    EXPECT_EQ(missing.Append(Record(QStringLiteral("x")), kJanuary), LogWriteResult::kNoFolder);
    EXPECT_TRUE(FilesUnder(root.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gone")));
}

// A file-size limit cuts the write short, as a full disk does: the record
// must not stay half written, and the failure is traced.
TEST_F(LogWriterTest, AShortWriteLeavesNoHalfRecord) {
    const LogWriter writer(folder, QString(), kOwn);
    ASSERT_EQ(writer.Append(Record(QStringLiteral("first")), kJanuary), LogWriteResult::kWritten);
    const QString path = writer.FilePath(kPeer, kJanuary);
    const QByteArray before = ReadAll(path);

    // The old limit is saved, and SIGXFSZ is ignored so that going past the limit fails the write
    // instead of ending the process.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // This allows ten bytes past the file. The new record is a 45-character header, 200 z's and
    // CRLF: 247 characters, or 494 bytes, so the write is cut short.
    small.rlim_cur = static_cast<rlim_t>(before.size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LogWriteResult result;
    test::TraceCapture trace;
    result = writer.Append(Record(QString(200, QLatin1Char('z'))), kJanuary);
    // Restored before any assertion, so a failure cannot leave the small limit or the handler in
    // place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, LogWriteResult::kWriteFailed);
    // Byte for byte as before: nothing of the cut record remains.
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(trace.lines.join(QString()).contains(QStringLiteral("write failed")));

    // The next record reads back whole after the first.
    ASSERT_EQ(writer.Append(Record(QStringLiteral("third")), kJanuary), LogWriteResult::kWritten);
    // Exactly two records, so nothing of the failed write sits between them.
    const auto entries = ParseLogRecords(ReadLogText(path));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, QStringLiteral("first"));
    EXPECT_EQ(entries[1].text, QStringLiteral("third"));
}

// Found by fuzzing: a template ending in "." named the folder itself as the file.
TEST_F(LogWriterTest, ATemplateWhoseFileIsTheFolderItselfIsRefused) {
    // Each template ends in a "." part, so the name would be the folder itself.
    for (const char* t : {".", "./.", "%Y/.", "{UID}\\.", "a/./."}) {
        const QString nameTemplate = QString::fromUtf8(t);
        EXPECT_FALSE(ExpandLogName(nameTemplate, kOwn, kPeer, kJanuary)) << t;
        const LogWriter writer(folder, nameTemplate, kOwn);
        EXPECT_EQ(writer.Append(Record(QStringLiteral("x")), kJanuary),
                  LogWriteResult::kRefusedTemplate)
            << t;
    }
    EXPECT_TRUE(FilesUnder(root.path()).isEmpty());
    // A "." folder on the way is only the folder it stands in.
    EXPECT_EQ(ExpandLogName(QStringLiteral("./{UID}.txt"), kOwn, kPeer, kJanuary),
              QStringList({".", SafeAccountName(kOwn) + QStringLiteral(".txt")}));
}

// Found by fuzzing: "%" before a character beyond the BMP cut it in half, and
// the folders of a name with half a character were not split, so ".." went
// through.
TEST_F(LogWriterTest, APercentBeforeAWideCharacterCannotHideAClimb) {
    const QString wide = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two units
    // The wide character's two UTF-16 units follow the "%", and each template then climbs with
    // ".."; all must be refused.
    for (const QString& t : {QStringLiteral("%") + wide + QStringLiteral("/../../x.txt"),
                             QStringLiteral("%E") + wide + QStringLiteral("\\..\\x"),
                             QStringLiteral("{UID}%O") + wide + QStringLiteral("/..")}) {
        EXPECT_FALSE(ExpandLogName(t, kOwn, kPeer, kJanuary)) << t.toStdString();
        EXPECT_EQ(LogWriter(folder, t, kOwn).Append(Record(QStringLiteral("x")), kJanuary),
                  LogWriteResult::kRefusedTemplate)
            << t.toStdString();
    }
    EXPECT_TRUE(FilesUnder(root.path()).isEmpty());
    // Otherwise the "%" and the character stay as they are.
    EXPECT_EQ(ExpandLogName(QStringLiteral("%") + wide + QStringLiteral("/%Y.txt"), kOwn, kPeer,
                            kJanuary),
              QStringList({QStringLiteral("%") + wide, QStringLiteral("2007.txt")}));
}

}  // namespace
}  // namespace quillon
