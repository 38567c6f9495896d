#include "log/ConversationLog.h"

#include <QFileInfo>

#include "log/LogWriter.h"
#include "platform/DebugTrace.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

bool LogFolderExists() {
    const QString path = Settings().Get(Key::kChatPath);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString NoFolderNotice() {
    return QStringLiteral(
        "대화 내용 저장 폴더가 없어 대화 내용을 파일에 저장하지 못했습니다. 저장 폴더를 "
        "지정하면 다시 저장합니다.");
}

bool Saving() {
    return Settings().Get(Key::kChatSave) == 1;
}

}  // namespace

ConversationLog::ConversationLog() : m_now([] { return QDateTime::currentDateTime(); }) {}

ConversationLog::~ConversationLog() = default;

void ConversationLog::SetAccount(const QString& account) {
    m_account = account;
    m_folderAsked = false;
    m_noticeGiven = false;
}

void ConversationLog::SetClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

void ConversationLog::SetView(ConversationLogView* view) {
    m_view = view;
    if (m_view) {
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
    if (m_items.size() > kMaxItems)
        m_items.pop_front();
    if (m_view)
        m_view->OnLogItem(m_items.back());
}

void ConversationLog::Write(const LogItem& item) {
    if (!LogFolderExists()) {
        if (!m_folderAsked) {
            m_folderAsked = true;
            m_waiting.push_back(item);
            if (m_view)
                m_view->AskForFolder();
            else
                FolderAnswered();
        } else if (!m_waiting.empty()) {
            m_waiting.push_back(item);
        } else {
            Notice(NoFolderNotice());
        }
        return;
    }
    const LogWriter writer(Settings().Get(Key::kChatPath), Settings().Get(Key::kChatFile),
                           m_account);
    if (writer.Append(item.message, item.time) == LogWriteResult::kRefusedTemplate)
        Notice(
            QStringLiteral("로그 파일 형식이 저장 폴더 밖을 가리켜 대화 내용을 파일에 "
                           "저장하지 않았습니다."));
}

void ConversationLog::FolderAnswered() {
    std::vector<LogItem> waiting;
    waiting.swap(m_waiting);
    if (!LogFolderExists()) {
        Notice(NoFolderNotice());
        return;
    }
    if (!Saving())
        return;
    for (const LogItem& item : waiting)
        Write(item);
}

// A line of our own, once per sign-in.
void ConversationLog::Notice(const QString& text) {
    if (m_noticeGiven)
        return;
    m_noticeGiven = true;
    DebugTrace(QStringLiteral("ConversationLog: %1\n").arg(text));
    Add(LogItem{m_now(), {}, text});
}

}  // namespace quillon
