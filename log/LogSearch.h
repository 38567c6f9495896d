#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace quillon {

// One record read back from a log file.
struct LogEntry {
    QString time;  // as written: "yyyy/MM/dd-HH:mm:ss"
    QString senderName;
    QString senderAccount;
    QString text;
    qsizetype start = 0;  // where the record begins in the file's text
    qsizetype end = 0;    // where the next one begins
};

// A place in the log files where the searched text occurs.
struct LogHit {
    QString file;            // full path
    qsizetype position = 0;  // of the match in the file's text (ReadLogText)
    qsizetype length = 0;
    QString time;     // the record's time, as written
    QString partner;  // the other side of the conversation, by name
    QString partnerAccount;
    QString line;  // the line of the record that holds the match
};

struct LogSearchResult {
    std::vector<LogHit> hits;  // newest first
    int filesSearched = 0;
    bool truncated = false;  // more hits than asked for
};

// The text of a log file. Tolerates a missing byte-order mark (UTF-16LE
// recognised by its zero bytes, otherwise UTF-8 as older files may be), a
// mark in the middle, and a file cut off inside a character.
QString ReadLogText(const QString& path);

// The records of a log text. Lines before the first record header, and a last
// record cut off anywhere (even inside its header line), are kept as well as
// they can be: a cut header is text of the record before it.
std::vector<LogEntry> ParseLogRecords(QStringView text);

// Finds `needle` case-insensitively (Korean included) in every log file of
// `ownAccount` under `folder` (sub-folders too): the files whose path names
// the account or whose records hold it. An empty account searches every file.
LogSearchResult SearchLogs(const QString& folder, const QString& ownAccount, const QString& needle,
                           int maxHits = 1000);

// The records of `file` around the one holding `position`: up to `before`
// before it and `after` after it; `index` is the one with the match.
struct LogExcerpt {
    std::vector<LogEntry> entries;
    int index = -1;
};
LogExcerpt ReadLogAround(const QString& file, qsizetype position, int before = 20, int after = 20);

}  // namespace quillon
