#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "conv/MessageRecord.h"
#include "log/LogSearch.h"
#include "platform/EventCode.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillon {

class CRichView;

// The log window: every message shown in any conversation window during the
// run, and, with CHAT_SAVE on, the writer of the log files. It is created
// hidden and lives as long as the main window; closing it only hides it.
// Ctrl+F opens a search over the view and over the user's log files.
//
// Events it handles (UserEvent; the answer is always 0):
//   'LOG'   MessageRecord  show it; append it to its file when logging is on
//   'CLS'   none           empty the view
//   'SHOW'  none           scroll the view to the bottom
class CLogFrame final : public QWidget {
    Q_OBJECT

  public:
    enum : EventCode {
        kLog = EV("LOG"),
        kClear = EV("CLS"),
        kShow = EV("SHOW"),
    };
    // Commands of its context menu (the main window's File menu shares the
    // first three and 32845).
    enum Command : int {
        kAutoSave = 32833,
        kFolder = 32834,
        kFileFormat = 32845,
        kClearLog = 32850,
        kClearAtSignIn = 32855,
    };

    explicit CLogFrame(QWidget* parent = nullptr);
    ~CLogFrame() override;

    // The user's own account, at every sign-in: {UID} of the file names and
    // whose files the search reads. The missing-folder question may be asked
    // once again after it.
    void SetAccount(const QString& account);
    const QString& Account() const { return m_account; }

    // 32830 of the main window: shown (restored when minimised), in front,
    // and 'SHOW' posted to itself.
    void ShowWindow();

    void OnCommand(int command);
    void UpdateCommandUi(int command, QAction& action);
    // The view's context menu: the commands with their checks and enables.
    void FillContextMenu(QMenu& menu);

    // Where the time of records comes from (tests and screenshots).
    void SetClock(std::function<QDateTime()> now);

    CRichView& View() { return *m_view; }

    // The search: Ctrl+F opens the field; Search lists the hits of the view
    // first, then those of the files; ChooseHit shows one (the view's own
    // place, or the file's conversation around the match).
    void OpenSearch();
    void CloseSearch();
    bool IsSearchOpen() const;
    void Search(const QString& text);
    QLineEdit& SearchField() { return *m_searchField; }
    QTreeWidget& SearchHits() { return *m_hits; }
    void ChooseHit(int row);
    // The conversation of a chosen file hit, and whether it is shown in
    // place of the view.
    CRichView& ExcerptView() { return *m_excerpt; }
    bool IsShowingExcerpt() const;

  protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowRecord(const MessageRecord& record, const QDateTime& now);
    void WriteRecord(const MessageRecord& record, const QDateTime& now);
    void AskForFolder();
    void ShowNotice(const QString& text);
    void ChooseFolderCommand();
    void FileFormatCommand();
    void PlaceOnScreen();
    void SavePlacement();
    void ShowExcerpt(const LogHit& hit);
    void ShowLiveView();

    CRichView* m_view = nullptr;
    CRichView* m_excerpt = nullptr;
    QLabel* m_excerptTitle = nullptr;
    QWidget* m_excerptPane = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_searchPane = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_searchStatus = nullptr;
    QTreeWidget* m_hits = nullptr;

    std::function<QDateTime()> m_now;
    QString m_account;
    // The missing-folder question of this sign-in: asked, and its notice shown.
    bool m_folderAsked = false;
    bool m_folderNoticeShown = false;
    // Records that came while the question was open; written if it gets a folder.
    std::vector<std::pair<MessageRecord, QDateTime>> m_waiting;
    struct ViewHit {
        int position;
        int length;
    };
    std::vector<ViewHit> m_viewHits;  // rows of the hit list from the view come first
    std::vector<LogHit> m_fileHits;
};

}  // namespace quillon
