#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "log/ConversationLog.h"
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

// The log window: it shows the conversation log of the run (every message of
// every conversation, as ConversationLog keeps it; the lines logged before
// the window existed too), asks for the log folder when the log needs one,
// and holds the logging commands. The files are written by the log, never
// here. It is created hidden and lives as long as the main window; closing it
// only hides it. Ctrl+F opens a search over the view and over the user's log
// files.
//
// Events it handles (UserEvent; the answer is always 0):
//   'CLS'   none           empty the log and the view
//   'SHOW'  none           scroll the view to the bottom
class CLogFrame final : public QWidget, private ConversationLogView {
    Q_OBJECT

  public:
    enum : EventCode {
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

    // Shows `log`, which must outlive the window.
    explicit CLogFrame(ConversationLog& log, QWidget* parent = nullptr);
    ~CLogFrame() override;

    ConversationLog& Log() { return m_log; }

    // 32830 of the main window: shown (restored when minimised), in front,
    // and 'SHOW' posted to itself.
    void ShowWindow();

    void OnCommand(int command);
    void UpdateCommandUi(int command, QAction& action);
    // The view's context menu: the commands with their checks and enables.
    void FillContextMenu(QMenu& menu);

    CRichView& View() { return *m_view; }

    // The search: Ctrl+F opens the field; Search lists the hits of the view
    // first, then those of the files; ChooseHit shows one (the view's own
    // place, or the file's conversation around the match).
    void OpenSearch();
    void CloseSearch();
    bool IsSearchOpen() const;
    void Search(const QString& text);
    QLineEdit& SearchField();
    QTreeWidget& SearchHits();
    void ChooseHit(int row);
    // The conversation of a chosen file hit, and whether it is shown in
    // place of the view.
    CRichView& ExcerptView();
    bool IsShowingExcerpt() const;

  protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // ConversationLogView
    void OnLogItem(const LogItem& item) override;
    void OnLogCleared() override;
    void AskForFolder() override;

    void MakeSearchPane();
    void MakeExcerptPane();
    void ChooseFolderCommand();
    void FileFormatCommand();
    void PlaceOnScreen();
    void SavePlacement();
    void ShowExcerpt(const LogHit& hit);
    void ShowLiveView();

    ConversationLog& m_log;
    CRichView* m_view = nullptr;
    CRichView* m_excerpt = nullptr;
    QLabel* m_excerptTitle = nullptr;
    QWidget* m_excerptPane = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_searchPane = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_searchStatus = nullptr;
    QTreeWidget* m_hits = nullptr;

    struct ViewHit {
        int position;
        int length;
    };
    std::vector<ViewHit> m_viewHits;  // rows of the hit list from the view come first
    std::vector<LogHit> m_fileHits;
};

}  // namespace quillon
