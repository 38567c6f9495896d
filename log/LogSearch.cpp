/*
 * Reads log files back and searches them. TextOf picks the encoding from a byte-order mark, or
 * from the zero bytes that ASCII leaves in UTF-16LE. Everything after it works on that text by
 * position: header lines are recognised by their fixed shape, and the line and header walkers move
 * from a position to the record around it. SearchLogs gathers the files, skips those that neither
 * name nor hold the own account, and makes each match outside a header's time or account a hit
 * with its record's time and partner. ReadLogAround parses a whole file into records and picks
 * those around a hit's position.
 */
#include "log/LogSearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringMatcher>
#include <algorithm>

#include "log/LogFileName.h"

namespace quillon {

namespace {

constexpr char16_t kMark = 0xFEFF;

// An unreadable or missing file gives empty bytes, which then read as an empty text.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool LooksUtf16(const QByteArray& bytes) {
    // Our records begin with "[" and hold ASCII digits: every second byte is 0.
    const qsizetype n = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 64);
    // Fewer than two bytes cannot hold one UTF-16 unit, so they read as UTF-8.
    if (n < 2)
        return false;
    int zeros = 0;
    for (qsizetype i = 1; i < n; i += 2)
        zeros += bytes[i] == '\0';
    // n counts at most the first 64 bytes, rounded down to even, and at least half of the n/2
    // odd-indexed bytes must be zero: with 64 bytes read, 16 of the 32.
    return zeros * 2 >= n / 2;
}

// The file's text: a view into `bytes` for UTF-16LE (no copy), else decoded
// into `storage`.
QStringView TextOf(const QByteArray& bytes, QString& storage) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    // The UTF-8 mark EF BB BF wins over every other test and is dropped from the text.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        storage = QString::fromUtf8(bytes.constData() + 3, size - 3);
        return storage;
    }
    qsizetype skip = 0;
    // The UTF-16LE mark FF FE is skipped; with no mark, the zero-byte test decides between
    // UTF-16LE and UTF-8.
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        skip = 2;
    else if (!LooksUtf16(bytes)) {
        storage = QString::fromUtf8(bytes);
        return storage;
    }
    const qsizetype units = (size - skip) / 2;  // a cut-off last byte is dropped
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // On a little-endian host the bytes already are the text, so the view points into `bytes`,
    // which must outlive it.
    return QStringView(reinterpret_cast<const char16_t*>(bytes.constData() + skip), units);
#else
    // Elsewhere each unit is put together from its low and high byte into `storage`.
    storage.resize(units);
    for (qsizetype i = 0; i < units; ++i)
        storage[i] = QChar(char16_t(data[skip + 2 * i] | (data[skip + 2 * i + 1] << 8)));
    return storage;
#endif
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A line without its CR and any byte-order marks in front.
QStringView CleanLine(QStringView line) {
    // Every leading U+FEFF goes, however many there are, so a header behind marks still parses.
    while (!line.isEmpty() && line.front() == QChar(kMark))
        line = line.mid(1);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// "[yyyy/MM/dd-HH:mm:ss] name<account>": the parts, or false.
bool ParseHeader(QStringView line, LogEntry* entry) {
    line = CleanLine(line);
    // 24 is the shortest header: '[', the 19-character stamp, ']' and a space make 22, then '<'
    // and '>' around an empty name and account.
    if (line.size() < 24 || line[0] != QLatin1Char('[') || line[20] != QLatin1Char(']') ||
        line[21] != QLatin1Char(' ') || !line.endsWith(QLatin1Char('>')))
        return false;
    static constexpr char kShape[] = "dddd/dd/dd-dd:dd:dd";
    for (int i = 0; i < 19; ++i) {
        const QChar c = line[1 + i];
        if (kShape[i] == 'd' ? !IsDigit(c) : c != QLatin1Char(kShape[i]))
            return false;
    }
    // The last '<' splits name from account, so a name holding '<' stays whole; it must come at 22
    // or later, after the stamp and its space.
    const qsizetype open = line.lastIndexOf(QLatin1Char('<'));
    if (open < 22)
        return false;
    // A null entry only checks the shape, as InHeaderStamp uses it.
    if (entry) {
        entry->time = line.mid(1, 19).toString();
        entry->senderName = line.mid(22, open - 22).toString();
        // The account lies between that '<' and the closing '>': for a line ending in "<ab>",
        // mid(open + 1, size - open - 2) gives "ab".
        entry->senderAccount = line.mid(open + 1, line.size() - open - 2).toString();
    }
    return true;
}

qsizetype LineStart(QStringView text, qsizetype position) {
    while (position > 0 && text[position - 1] != QLatin1Char('\n'))
        --position;
    return position;
}

qsizetype LineEnd(QStringView text, qsizetype position) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'), position);
    // Without a further '\n' the line runs to the end of the text.
    return end < 0 ? text.size() : end;
}

// How far a hit looks for its record's header: a text file that is no log
// (or one enormous message) must not make every hit read the whole file.
constexpr qsizetype kHeaderReach = 1 << 18;

// The start of the header line of the record holding `position`, or -1.
qsizetype HeaderBefore(QStringView text, qsizetype position, LogEntry* entry) {
    // Walks back line by line from the line holding `position`, and gives up at the start of the
    // text or after testing a line that begins more than kHeaderReach before `position`.
    const qsizetype limit = position - kHeaderReach;
    qsizetype start = LineStart(text, position);
    for (;;) {
        if (ParseHeader(text.mid(start, LineEnd(text, start) - start), entry))
            return start;
        if (start == 0 || start < limit)
            return -1;
        start = LineStart(text, start - 1);
    }
}

// The start of the next header line after the line at `position`, or -1.
qsizetype HeaderAfter(QStringView text, qsizetype position, LogEntry* entry) {
    const qsizetype limit = position + kHeaderReach;
    // Begins on the line after the one at `position`, so the header of that line itself is never
    // returned.
    qsizetype start = LineEnd(text, position) + 1;
    while (start < text.size() && start < limit) {
        const qsizetype end = LineEnd(text, start);
        if (ParseHeader(text.mid(start, end - start), entry))
            return start;
        start = end + 1;
    }
    return -1;
}

// The nearest sender of the conversation who is not the user.
void FindPartner(QStringView text, qsizetype header, const QString& own, LogHit& hit) {
    auto other = [&](const LogEntry& entry) {
        if (entry.senderAccount.compare(own, Qt::CaseInsensitive) == 0)
            return false;
        hit.partner = entry.senderName;
        hit.partnerAccount = entry.senderAccount;
        return true;
    };
    LogEntry entry;
    qsizetype at = header;
    // Up to 30 earlier headers, nearest first, then up to 30 later ones; if every one is the
    // user's own, partner and partnerAccount stay as they were.
    for (int i = 0; i < 30 && at > 0; ++i) {
        // at - 1 is the '\n' ending the line before the current header, so the walk back never
        // finds that header again.
        at = HeaderBefore(text, at - 1, &entry);
        if (at < 0)
            break;
        if (other(entry))
            return;
    }
    at = header;
    for (int i = 0; i < 30 && at >= 0; ++i) {
        at = HeaderAfter(text, at, &entry);
        if (at >= 0 && other(entry))
            return;
    }
}

// Whether the match lies in a header's time or account: those are found by
// date and partner, not as text (every line would match "quillon.test").
bool InHeaderStamp(QStringView text, qsizetype position, qsizetype length) {
    const qsizetype start = LineStart(text, position);
    const QStringView line = text.mid(start, LineEnd(text, start) - start);
    if (!ParseHeader(line, nullptr))
        return false;
    // `lead` counts the marks CleanLine dropped in front, mapping positions in the cleaned line
    // back onto `text`; a match that starts before the name or reaches past its end, into the
    // account, counts as stamp.
    const qsizetype lead = line.size() - CleanLine(line).size() - (line.endsWith(u'\r') ? 1 : 0);
    const qsizetype nameStart = start + lead + 22;
    const qsizetype nameEnd = start + lead + CleanLine(line).lastIndexOf(QLatin1Char('<'));
    return position < nameStart || position + length > nameEnd;
}

LogHit MakeHit(QStringView text, qsizetype position, qsizetype length, const QString& own) {
    LogHit hit;
    hit.position = position;
    hit.length = length;
    // The line, or the part of a long one around the match.
    const qsizetype start = LineStart(text, position);
    // At most 100 characters before the match and 300 in all, kept within the line; an ellipsis
    // marks a line cut in front.
    const qsizetype from = std::max(start, position - 100);
    const qsizetype to = std::min(LineEnd(text, position), from + 300);
    hit.line = CleanLine(text.mid(from, to - from)).toString();
    if (from > start)
        hit.line.prepend(QChar(0x2026));
    LogEntry entry;
    const qsizetype header = HeaderBefore(text, position, &entry);
    // A match outside any record keeps its line but leaves time and partner empty.
    if (header < 0)
        return hit;
    hit.time = entry.time;
    // A record from someone else names the partner directly, and with no own account every sender
    // counts; only the user's own record needs FindPartner.
    if (own.isEmpty() || entry.senderAccount.compare(own, Qt::CaseInsensitive) != 0) {
        hit.partner = entry.senderName;
        hit.partnerAccount = entry.senderAccount;
    } else {
        FindPartner(text, header, own, hit);
    }
    return hit;
}

}  // namespace

QString ReadLogText(const QString& path) {
    const QByteArray bytes = ReadBytes(path);
    QString storage;
    const QStringView text = TextOf(bytes, storage);
    return text.toString();
}

std::vector<LogEntry> ParseLogRecords(QStringView text) {
    std::vector<LogEntry> entries;
    QStringList lines;
    // Closes the last entry: its text is the lines gathered since its header, joined with LF, and
    // its end is where the next record starts.
    auto finish = [&](qsizetype end) {
        if (entries.empty())
            return;
        // The record's own CR LF ends its last line; nothing follows it.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        entries.back().text = lines.join(QLatin1Char('\n'));
        entries.back().end = end;
        lines.clear();
    };
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = LineEnd(text, start);
        const QStringView line = text.mid(start, end - start);
        LogEntry header;
        // A cut-off header fails the shape test, so it lands among the previous record's lines as
        // text.
        if (ParseHeader(line, &header)) {
            finish(start);
            header.start = start;
            entries.push_back(std::move(header));
        } else {
            // Text before the first header becomes an entry of its own with empty time, name and
            // account.
            if (entries.empty()) {
                entries.emplace_back();  // text before any header
                entries.back().start = start;
            }
            lines << CleanLine(line).toString();
        }
        start = end + 1;
    }
    finish(text.size());
    return entries;
}

LogSearchResult SearchLogs(const QString& folder, const QString& ownAccount, const QString& needle,
                           int maxHits) {
    LogSearchResult result;
    // An empty needle or folder gives no hits and no files searched.
    if (needle.isEmpty() || folder.isEmpty())
        return result;
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted paths fix the order of files, so which hits fit under maxHits and how equal times are
    // ordered does not depend on the directory listing.
    files.sort();

    const QStringMatcher matcher(needle, Qt::CaseInsensitive);
    // A file is searched when its path relative to the folder holds the account in the form {UID}
    // writes, or its text holds "<account>" as a header would.
    const QString safeOwn = SafeAccountName(ownAccount);
    const QStringMatcher ownMark(QLatin1Char('<') + ownAccount + QLatin1Char('>'),
                                 Qt::CaseInsensitive);
    const QDir base(folder);
    for (const QString& path : files) {
        const QByteArray bytes = ReadBytes(path);
        QString storage;
        const QStringView text = TextOf(bytes, storage);
        if (!ownAccount.isEmpty() &&
            !base.relativeFilePath(path).contains(safeOwn, Qt::CaseInsensitive) &&
            ownMark.indexIn(text) < 0)
            continue;
        ++result.filesSearched;
        qsizetype position = matcher.indexIn(text, 0);
        while (position >= 0) {
            // A match in a header's stamp or account is stepped over one character at a time.
            if (InHeaderStamp(text, position, needle.size())) {
                position = matcher.indexIn(text, position + 1);
                continue;
            }
            // Another match found after maxHits hits sets truncated and ends the search over all
            // files.
            if (static_cast<int>(result.hits.size()) >= maxHits) {
                result.truncated = true;
                break;
            }
            LogHit hit = MakeHit(text, position, needle.size(), ownAccount);
            hit.file = path;
            result.hits.push_back(std::move(hit));
            // One hit per line.
            position = matcher.indexIn(text, LineEnd(text, position));
        }
        if (result.truncated)
            break;
    }
    // Stamps "yyyy/MM/dd-HH:mm:ss" sort as text in time order, so descending strings put the
    // newest first; hits without a time go last and ties keep their file order.
    std::stable_sort(result.hits.begin(), result.hits.end(),
                     [](const LogHit& a, const LogHit& b) { return a.time > b.time; });
    return result;
}

// The file is read again, so `position` must be a hit's position in the text ReadLogText gives.
LogExcerpt ReadLogAround(const QString& file, qsizetype position, int before, int after) {
    LogExcerpt excerpt;
    const QString text = ReadLogText(file);
    std::vector<LogEntry> entries = ParseLogRecords(text);
    int found = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].start <= position && position < entries[i].end)
            found = static_cast<int>(i);
    if (found < 0)
        return excerpt;
    // The window is clamped to the file: with found 5 and before 20, first is 0 and index 5.
    const int first = std::max(0, found - before);
    const int last = std::min(static_cast<int>(entries.size()) - 1, found + after);
    excerpt.entries.assign(std::make_move_iterator(entries.begin() + first),
                           std::make_move_iterator(entries.begin() + last + 1));
    excerpt.index = found - first;
    return excerpt;
}

}  // namespace quillon
