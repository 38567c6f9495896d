#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "conv/ConversationRecorder.h"
#include "conv/MessageRecord.h"

namespace quillon {

// One line of the log: a message with the moment it was logged, or a notice
// of the log's own (why messages were not written to the files).
struct LogItem {
    QDateTime time;
    MessageRecord message;
    QString notice;  // not empty: this is a notice, not a message

    bool IsNotice() const { return !notice.isEmpty(); }
};

// What shows the log: the log window.
class ConversationLogView {
  public:
    virtual ~ConversationLogView() = default;

    // One more line, in the order they came; valid during the call only.
    virtual void OnLogItem(const LogItem& item) = 0;
    // The lines are gone ('CLS', the clear command, a reset).
    virtual void OnLogCleared() = 0;
    // Logging is on and CHAT_PATH is no folder: ask the user for one once
    // this call has returned (the conversation that reported the message is
    // not held up by a dialog), then call FolderAnswered.
    virtual void AskForFolder() = 0;
};

// The conversation log of the run. It is the recorder of every conversation,
// so each message shown in any of them arrives here whether or not a window
// draws it. It keeps the run's lines for the log window, which may come
// later, and with CHAT_SAVE on appends each message to the log file that
// CHAT_FILE names under CHAT_PATH.
//
// A missing folder is asked for once per sign-in (through the view, which is
// made for the question when there is none yet): messages logged while the
// question is open are written if it gets a folder; without one, one notice
// per sign-in says that the files are missing messages.
//
// A message whose file cannot be written (a full disk, a file or folder that
// cannot be opened) is kept, in order, and tried again every few seconds (and
// when asked: a new folder chosen, the program's end) until it is written;
// each file's records stay in their order, and messages that come meanwhile
// wait behind the kept ones. The first failure is told (a line of the log and the failure
// handler) and so is the moment everything kept is written; if ever more are
// kept than kMaxUnwritten, the oldest are given up and listed in a line of
// the log. What is written is synced to the disk within kSyncDelayMs.
class ConversationLog final : public ConversationRecorder {
  public:
    // Lines kept for a view; the oldest go first.
    static constexpr std::size_t kMaxItems = 10000;
    // Messages kept for the files while they cannot be written.
    static constexpr std::size_t kMaxUnwritten = 5000;
    static constexpr int kRetryMs = 5000;
    static constexpr int kSyncDelayMs = 1000;

    ConversationLog();
    ~ConversationLog() override;

    ConversationLog(const ConversationLog&) = delete;
    ConversationLog& operator=(const ConversationLog&) = delete;

    // The user's own account, at every sign-in: {UID} of the file names. The
    // missing-folder question may be asked once again after it.
    void SetAccount(const QString& account);
    const QString& Account() const { return m_account; }

    // Where the time of the lines comes from (tests and screenshots).
    void SetClock(std::function<QDateTime()> now);

    // The view is shown every line kept so far, then each new one; null
    // detaches it. It must stay valid until replaced or detached.
    void SetView(ConversationLogView* view);
    ConversationLogView* View() const { return m_view; }
    // Called when the log needs a view to ask the user and has none; it is
    // expected to attach one (the main window makes its log window).
    void SetViewMaker(std::function<void()> make) { m_makeView = std::move(make); }

    // Hears, with the reason, that a message could not be written to its
    // file: once, until everything kept has been written again.
    void SetWriteFailureHandler(std::function<void(const QString& why)> handler) {
        m_onWriteFailure = std::move(handler);
    }

    void Record(const MessageRecord& message) override;
    // Forgets the lines (the files, and the messages kept for them, stay).
    void Clear();
    // The missing-folder question is over: the waiting messages are written
    // when CHAT_PATH is a folder now.
    void FolderAnswered();

    const std::deque<LogItem>& Items() const { return m_items; }

    // Tries the messages kept for the files now; true when none is left.
    bool RetryUnwritten();
    std::size_t UnwrittenCount() const { return m_unwritten.size(); }
    // The messages not written yet, one line each as the file would hold
    // them ("[time] name<account> text").
    QStringList UnwrittenLines() const;
    // Puts everything written so far on the disk.
    void Sync();

  private:
    // A message for the files, with the account it was logged under.
    struct Pending {
        LogItem item;
        QString account;
    };

    void Write(const LogItem& item);
    void WriteUnwritten();
    void GiveUpOldest();
    void Notice(const QString& text);
    void Add(LogItem item);

    QString m_account;
    std::function<QDateTime()> m_now;
    ConversationLogView* m_view = nullptr;
    std::function<void()> m_makeView;
    std::function<void(const QString&)> m_onWriteFailure;
    std::deque<LogItem> m_items;
    // The missing-folder question of this sign-in: asked, and its notice given.
    bool m_folderAsked = false;
    bool m_noticeGiven = false;
    // Messages that came while the question was open.
    std::vector<LogItem> m_waiting;

    // Messages that could not be written yet, oldest first.
    std::deque<Pending> m_unwritten;
    bool m_failing = false;       // told, and not yet caught up
    std::size_t m_recovered = 0;  // kept ones written since
    bool m_syncFailureTold = false;
    QTimer m_retry;
    QSet<QString> m_unsynced;  // files written since the last sync
    QTimer m_sync;
};

}  // namespace quillon
