/*
 * Collects every message of the run for an optional view and, with saving on, appends each one to
 * a log file. Record adds the item to the capped in-memory list, then Write queues it behind any
 * messages still waiting. WriteUnwritten tries the queue in order and holds back every later
 * record for a file that refused one. Two timers drive the rest: a repeating retry while records
 * are kept, and a single-shot sync after writes. A missing folder is asked about once per sign-in,
 * and one notice per sign-in reports it.
 */
#include "log/ConversationLog.h"

#include <QFileInfo>

#include "log/LogRecord.h"
#include "log/LogWriter.h"
#include "platform/DebugTrace.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// An empty CHAT_PATH counts as missing, and so does a path that is not an existing directory.
bool LogFolderExists() {
    const QString path = Settings().Get(Key::kChatPath);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString NoFolderNotice() {
    return QStringLiteral(
        "대화 내용 저장 폴더가 없어 대화 내용을 파일에 저장하지 못했습니다. 저장 폴더를 "
        "지정하면 다시 저장합니다.");
}

// Only the value 1 turns saving on; any other value keeps messages in memory only.
bool Saving() {
    return Settings().Get(Key::kChatSave) == 1;
}

QString RefusedTemplateNotice() {
    return QStringLiteral(
        "로그 파일 형식이 저장 폴더 밖을 가리켜 대화 내용을 파일에 저장하지 않았습니다.");
}

// A message on one line, as its file would hold it.
QString OneLine(const LogItem& item) {
    QString text = TrimLogText(item.message.text);
    // "\r\n" is replaced before the lone characters so that "a\r\nb" becomes "a b" rather than "a
    // b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("[%1] %2<%3> %4")
        .arg(item.time.toString(QStringLiteral("yyyy/MM/dd-HH:mm:ss")), item.message.senderName,
             item.message.senderAccount, text);
}

}  // namespace

ConversationLog::ConversationLog() : m_now([] { return QDateTime::currentDateTime(); }) {
    m_retry.setInterval(kRetryMs);
    // The retry timer repeats until WriteUnwritten stops it once nothing is kept.
    QObject::connect(&m_retry, &QTimer::timeout, [this] { RetryUnwritten(); });
    // Single-shot: writes made within kSyncDelayMs of the first one share one sync.
    m_sync.setSingleShot(true);
    m_sync.setInterval(kSyncDelayMs);
    QObject::connect(&m_sync, &QTimer::timeout, [this] { Sync(); });
}

ConversationLog::~ConversationLog() {
    m_retry.stop();
    m_view = nullptr;
    // Cleared before the final attempts, so the notices they raise reach no view and call no
    // handler.
    m_onWriteFailure = {};
    // The last chance for what is kept; what still cannot be written goes
    // where the user may yet find it.
    WriteUnwritten();
    Sync();
    for (const QString& line : UnwrittenLines())
        qWarning("quillon: not written to the log file: %s", qUtf8Printable(line));
}

void ConversationLog::SetAccount(const QString& account) {
    m_account = account;
    // A new sign-in may ask for the folder again and give its notice again.
    m_folderAsked = false;
    m_noticeGiven = false;
}

void ConversationLog::SetClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

void ConversationLog::SetView(ConversationLogView* view) {
    m_view = view;
    if (m_view) {
        // A late view first gets every kept line, oldest first.
        for (const LogItem& item : m_items)
            m_view->OnLogItem(item);
    } else if (!m_waiting.empty()) {
        // The view that was to ask went away: nobody will answer now.
        FolderAnswered();
    }
}

void ConversationLog::Record(const MessageRecord& message) {
    LogItem item{m_now(), message, {}};
    Add(item);
    if (Saving())
        Write(item);
}

void ConversationLog::Clear() {
    m_items.clear();
    if (m_view)
        m_view->OnLogCleared();
}

void ConversationLog::Add(LogItem item) {
    m_items.push_back(std::move(item));
    // The 10001st line pushes out the oldest one.
    if (m_items.size() > kMaxItems)
        m_items.pop_front();
    if (m_view)
        m_view->OnLogItem(m_items.back());
}

void ConversationLog::Write(const LogItem& item) {
    if (!LogFolderExists()) {
        if (!m_folderAsked) {
            m_folderAsked = true;
            // The first message without a folder waits for the answer; with no view even after the
            // maker runs, the question is answered at once, which gives the notice.
            m_waiting.push_back(item);
            if (!m_view && m_makeView)
                m_makeView();
            if (m_view)
                m_view->AskForFolder();
            else
                FolderAnswered();
        } else if (!m_waiting.empty()) {
            // While the question is open, later messages queue behind the first.
            m_waiting.push_back(item);
        } else {
            // Already asked and answered with no folder: Notice shows this at most once per
            // sign-in.
            Notice(NoFolderNotice());
        }
        return;
    }
    // Behind whatever is still kept, so each file gets its records in order.
    m_unwritten.push_back({item, m_account});
    if (m_unwritten.size() > kMaxUnwritten)
        GiveUpOldest();
    // While writing fails the timer tries them all; a try per message would
    // go through every kept one each time.
    if (!m_failing)
        WriteUnwritten();
}

bool ConversationLog::RetryUnwritten() {
    WriteUnwritten();
    return m_unwritten.empty();
}

void ConversationLog::WriteUnwritten() {
    if (m_unwritten.empty())
        return;
    const QString folder = Settings().Get(Key::kChatPath);
    const QString nameTemplate = Settings().Get(Key::kChatFile);
    // Read before the loop so that only records written while failing count as recovered.
    const bool wasFailing = m_failing;
    // A file that refused a record this time keeps the ones after it waiting too.
    QSet<QString> refused;
    std::deque<Pending> kept;
    QString why;
    std::size_t written = 0;
    for (Pending& pending : m_unwritten) {
        // A writer is made for each record because records kept across sign-ins carry different
        // accounts.
        const LogWriter writer(folder, nameTemplate, pending.account);
        const QString path = writer.FilePath(pending.item.message.spare, pending.item.time);
        // A file that refused an earlier record in this pass keeps the later ones, which keeps
        // each file in order.
        if (refused.contains(path)) {
            kept.push_back(std::move(pending));
            continue;
        }
        QString reason;
        switch (writer.Append(pending.item.message, pending.item.time, &reason)) {
            case LogWriteResult::kWritten:
                ++written;
                m_unsynced.insert(path);
                break;
            case LogWriteResult::kRefusedTemplate:
                // No folder of this template will ever take it: said, not kept.
                Notice(RefusedTemplateNotice());
                break;
            // Any other result keeps the record; the first reason is the one reported.
            default:
                refused.insert(path);
                if (why.isEmpty())
                    why = reason;
                kept.push_back(std::move(pending));
                break;
        }
    }
    m_unwritten.swap(kept);
    // An active sync timer is left alone, so new writes do not push the sync later.
    if (written > 0 && !m_sync.isActive())
        m_sync.start();
    if (wasFailing)
        m_recovered += written;

    if (m_unwritten.empty()) {
        m_retry.stop();
        if (m_failing) {
            m_failing = false;
            // Catching up is reported once, with the count, for example "3건" when three kept
            // records were written after the failure.
            const QString text =
                QStringLiteral("보관했던 대화 %1건을 로그 파일에 저장했습니다.").arg(m_recovered);
            DebugTrace(QStringLiteral("ConversationLog: %1\n").arg(text));
            Add(LogItem{m_now(), {}, text});
            m_recovered = 0;
        }
        return;
    }
    if (!m_retry.isActive())
        m_retry.start();
    // Already reported: later failures stay silent until the queue empties.
    if (m_failing)
        return;
    m_failing = true;
    const QString text = QStringLiteral(
                             "대화 내용을 로그 파일에 저장하지 못했습니다 (%1). 저장하지 못한 "
                             "대화는 보관했다가 저장할 수 있게 되면 저장합니다.")
                             .arg(why);
    DebugTrace(QStringLiteral("ConversationLog: %1\n").arg(text));
    Add(LogItem{m_now(), {}, text});
    if (m_onWriteFailure)
        m_onWriteFailure(why);
}

void ConversationLog::GiveUpOldest() {
    // A tenth at a time, so that a disk that stays full gives one list now
    // and then rather than a line with every message.
    const std::size_t count = m_unwritten.size() - kMaxUnwritten + kMaxUnwritten / 10;
    QStringList lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines << OneLine(m_unwritten.front().item);
        m_unwritten.pop_front();
    }
    const QString text =
        QStringLiteral(
            "로그 파일에 저장하지 못한 대화가 너무 많아 다음 %1건은 저장하지 않습니다:\n%2")
            .arg(lines.size())
            .arg(lines.join(QLatin1Char('\n')));
    DebugTrace(QStringLiteral("ConversationLog: %1\n").arg(text));
    Add(LogItem{m_now(), {}, text});
}

QStringList ConversationLog::UnwrittenLines() const {
    QStringList lines;
    for (const Pending& pending : m_unwritten)
        lines << OneLine(pending.item);
    return lines;
}

void ConversationLog::Sync() {
    m_sync.stop();
    // Taking the set empties it, so files written after this point wait for the next sync.
    const QSet<QString> files = std::exchange(m_unsynced, {});
    for (const QString& file : files) {
        QString why;
        // m_syncFailureTold is never cleared in this class, so only the first sync failure is ever
        // reported.
        if (LogWriter::Sync(file, &why) || m_syncFailureTold)
            continue;
        m_syncFailureTold = true;
        const QString text =
            QStringLiteral("로그 파일을 디스크에 기록하지 못했습니다 (%1).").arg(why);
        DebugTrace(QStringLiteral("ConversationLog: %1\n").arg(text));
        Add(LogItem{m_now(), {}, text});
        if (m_onWriteFailure)
            m_onWriteFailure(why);
    }
}

void ConversationLog::FolderAnswered() {
    std::vector<LogItem> waiting;
    // Emptied first, so the question counts as closed even when the early returns drop the waiting
    // messages.
    waiting.swap(m_waiting);
    if (!LogFolderExists()) {
        Notice(NoFolderNotice());
        return;
    }
    if (!Saving())
        return;
    // Write checks the folder again and queues each message behind any kept ones.
    for (const LogItem& item : waiting)
        Write(item);
}

// A line of our own, once per sign-in.
void ConversationLog::Notice(const QString& text) {
    // Only SetAccount clears this, so there is one notice per sign-in whatever its cause.
    if (m_noticeGiven)
        return;
    m_noticeGiven = true;
    DebugTrace(QStringLiteral("ConversationLog: %1\n").arg(text));
    Add(LogItem{m_now(), {}, text});
}

}  // namespace quillon
