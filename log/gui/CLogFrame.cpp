/*
 * Shows the conversation log window: a live view that the ConversationLog fills record by record,
 * a context menu of log settings, and a search over this window and the log files. The search pane
 * and the excerpt pane are built on first use; the excerpt pane shares a stacked widget with the
 * live view. Escape steps back from excerpt to live view, then closes the search, then hides the
 * window. Search rows list this window's matches first and the files' after, and ChooseHit relies
 * on that order; clearing and scrolling to the bottom go through posted user events handled in
 * customEvent.
 */
#include "log/gui/CLogFrame.h"
#include "platform/AppPaths.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/CInputDlg.h"
#include "app/gui/DialogSeam.h"
#include "app/gui/WindowPlacement.h"
#include "log/LogFileName.h"
#include "markup/MessageAttributes.h"
#include "markup/gui/CRichView.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "resources/Art.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// The log folder as saved in the settings; it may be empty or no longer exist.
QString ChatPath() {
    return Settings().Get(Key::kChatPath);
}

bool ChatPathExists() {
    const QString path = ChatPath();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// "오후 02:05:09": the half of the day and the time on a 12-hour clock.
QString ClockText(const QTime& time) {
    // Hours 0 and 12 both read as 12: 13:05:09 gives 01 after the second prefix, 00:30:00 gives 12
    // after the first.
    int hour = time.hour() % 12;
    if (hour == 0)
        hour = 12;
    return QStringLiteral("%1 %2:%3:%4")
        .arg(time.hour() < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// Matches the time lines OnLogItem writes, '[' then a ClockText prefix, so Search can find a
// match's header in the view.
bool IsViewHeader(const QString& line) {
    return line.startsWith(QStringLiteral("[오전 ")) || line.startsWith(QStringLiteral("[오후 "));
}

// Shared by the time lines of the live view and of the excerpt, so both look alike.
const QString kTimeAttributes =
    QStringLiteral("leftmargin=50 font=굴림 color=silver bold=0 underline=0 strike=0 italic=0");

}  // namespace

CLogFrame::CLogFrame(ConversationLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log) {
    setObjectName(QStringLiteral("logFrame"));
    setWindowTitle(QStringLiteral("전체 대화 로그"));
    setWindowIcon(ArtIcon(ArtId::kOnline));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The stack holds the live view, and later the excerpt pane; the search pane is added below
    // the stack in the layout.
    m_stack = new QStackedWidget(this);
    m_view = new CRichView(m_stack);
    m_view->setObjectName(QStringLiteral("logView"));
    m_view->setReadOnly(true);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->SetAutoScroll(true);
    m_view->SetContextMenuFiller([this](QMenu& menu) { FillContextMenu(menu); });
    m_stack->addWidget(m_view);
    layout->addWidget(m_stack, 1);

    // A window shortcut works from any child widget, the search field included.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &CLogFrame::OpenSearch);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape undoes one step at a time: an excerpt goes back to the live view, an open search
        // closes, and only then the window closes, which hides it.
        if (IsShowingExcerpt())
            ShowLiveView();
        else if (IsSearchOpen())
            CloseSearch();
        else
            close();
    });

    // The saved size and position come first, so PlaceOnScreen works on the restored geometry.
    resize(Settings().Get(Key::kLogWidth), Settings().Get(Key::kLogHeight));
    move(Settings().Get(Key::kLogX), Settings().Get(Key::kLogY));
    PlaceOnScreen();
    // Everything logged so far, then each new line.
    m_log.SetView(this);
}

CLogFrame::~CLogFrame() {
    // Another frame may have taken the log's view since; only this frame's own registration is
    // removed.
    if (m_log.View() == this)
        m_log.SetView(nullptr);
}

// The search and the pane of a found conversation are made when first used:
// most runs never search, and the field's clear button alone costs a look
// through the icon theme.
void CLogFrame::MakeSearchPane() {
    // Built once; every later call returns at once.
    if (m_searchPane)
        return;
    m_searchPane = new QWidget(this);
    auto* searchLayout = new QVBoxLayout(m_searchPane);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->setSpacing(3);
    auto* row = new QHBoxLayout;
    m_searchField = new QLineEdit(m_searchPane);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("찾을 내용 (Enter)"));
    m_searchField->setClearButtonEnabled(true);
    m_searchStatus = new QLabel(m_searchPane);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    row->addWidget(m_searchField, 1);
    row->addWidget(m_searchStatus);
    searchLayout->addLayout(row);
    m_hits = new QTreeWidget(m_searchPane);
    m_hits->setObjectName(QStringLiteral("searchHits"));
    m_hits->setRootIsDecorated(false);
    m_hits->setUniformRowHeights(true);
    m_hits->setAllColumnsShowFocus(true);
    m_hits->setHeaderLabels(
        {QStringLiteral("날짜"), QStringLiteral("상대"), QStringLiteral("내용")});
    m_hits->header()->setStretchLastSection(true);
    m_hits->setColumnWidth(0, 130);
    m_hits->setColumnWidth(1, 80);
    searchLayout->addWidget(m_hits, 1);
    m_searchPane->hide();
    // Goes into the frame's own QVBoxLayout under the stack, both with stretch 1, so a shown
    // search pane shares the height with the view.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_searchPane, 1);

    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { Search(m_searchField->text()); });
    // Moving through the rows, by mouse or keys, opens each hit in turn; a cleared list reports no
    // item, which is ignored.
    connect(m_hits, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ChooseHit(m_hits->indexOfTopLevelItem(item));
    });
}

void CLogFrame::MakeExcerptPane() {
    if (m_excerptPane)
        return;
    // A conversation found in the files, shown in place of the view.
    m_excerptPane = new QWidget(m_stack);
    auto* excerptLayout = new QVBoxLayout(m_excerptPane);
    excerptLayout->setContentsMargins(0, 0, 0, 0);
    excerptLayout->setSpacing(0);
    m_excerptTitle = new QLabel(m_excerptPane);
    m_excerptTitle->setObjectName(QStringLiteral("excerptTitle"));
    m_excerptTitle->setContentsMargins(6, 3, 6, 3);
    m_excerptTitle->setAutoFillBackground(true);
    m_excerptTitle->setBackgroundRole(QPalette::AlternateBase);
    m_excerpt = new CRichView(m_excerptPane);
    m_excerpt->setObjectName(QStringLiteral("excerptView"));
    m_excerpt->setReadOnly(true);
    m_excerpt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    excerptLayout->addWidget(m_excerptTitle);
    excerptLayout->addWidget(m_excerpt, 1);
    // The second page of the stack: ShowExcerpt switches to it, ShowLiveView back.
    m_stack->addWidget(m_excerptPane);
}

QLineEdit& CLogFrame::SearchField() {
    // Each accessor builds its pane first, so callers never get a null widget.
    MakeSearchPane();
    return *m_searchField;
}

QTreeWidget& CLogFrame::SearchHits() {
    MakeSearchPane();
    return *m_hits;
}

CRichView& CLogFrame::ExcerptView() {
    MakeExcerptPane();
    return *m_excerpt;
}

// ---- events -----------------------------------------------------------------

void CLogFrame::customEvent(QEvent* event) {
    UserEvent* e = AsUserEvent(event);
    if (!e)
        return;
    // Only kClear and kShow are handled; any other code returns without setting a result.
    switch (e->code()) {
        case kClear:
            m_log.Clear();
            break;
        case kShow:
            // Posted by ShowWindow, so the scroll runs from the event loop after the window is
            // shown.
            m_view->ScrollToBottom();
            break;
        default:
            return;
    }
    e->setResult(0);
}

// Each item starts on a new line; a notice is one maroon line, a message a time-and-sender line
// followed by its text.
void CLogFrame::OnLogItem(const LogItem& item) {
    m_view->AppendText(QStringLiteral("\n"));
    if (item.IsNotice()) {
        m_view->SetAttributes(QStringLiteral(
            "leftmargin=50 font=굴림 color=maroon bold=0 underline=0 strike=0 italic=0"));
        m_view->AppendText(item.notice);
        return;
    }
    const MessageRecord& record = item.message;
    m_view->SetAttributes(kTimeAttributes);
    // The bracketed clock text gives the line the start IsViewHeader looks for.
    m_view->AppendText(QStringLiteral("[%1] ").arg(ClockText(item.time.time())));
    m_view->SetAttributes(QStringLiteral("color=gray"));
    m_view->AppendText(record.senderName);
    m_view->AppendText(QStringLiteral("\n"));
    m_view->SetAttributes(MessageTextAttributes(record));
    m_view->AppendText(record.text);
}

void CLogFrame::OnLogCleared() {
    m_view->SetText(QString());
}

void CLogFrame::AskForFolder() {
    // Not inside the log's call: the conversation that reported the message
    // is not held up by a modal dialog.
    QTimer::singleShot(0, this, [this] {
        ChooseFolderCommand();
        // The log hears back whether or not a folder was chosen.
        m_log.FolderAnswered();
    });
}

// ---- commands ---------------------------------------------------------------

void CLogFrame::OnCommand(int command) {
    switch (command) {
        case kAutoSave: {
            // When Toggle returns true and the saved folder does not exist, a folder is asked for
            // at once.
            if (Settings().Toggle(Key::kChatSave) && !ChatPathExists())
                ChooseFolderCommand();
            break;
        }
        case kFolder:
            ChooseFolderCommand();
            break;
        case kFileFormat:
            FileFormatCommand();
            break;
        case kClearLog:
            // Posted, so the clear runs from the event loop after the menu action returns.
            PostUserEvent(this, kClear);
            break;
        case kClearAtSignIn:
            Settings().Toggle(Key::kLogInit);
            break;
        default:
            break;
    }
}

void CLogFrame::ChooseFolderCommand() {
    // The dialog starts in the saved folder when it exists, else in the default log folder.
    const auto folder = ChooseFolder(
        this, QStringLiteral("대화 내용 저장 폴더\n선택 폴더\\아이디_yyyymm.txt 형태로 저장"),
        ExistingFolderOr(ChatPath(), DefaultLogFolder()));
    // Cancel leaves the setting and the kept messages as they are.
    if (!folder)
        return;
    Settings().Set(Key::kChatPath, *folder);
    // Messages kept because the old folder could not take them go to the new one now.
    m_log.RetryUnwritten();
}

void CLogFrame::FileFormatCommand() {
    const QString current = Settings().Get(Key::kChatFile);
    auto entry = CInputDlg::Ask(this, QStringLiteral("로그 파일 형식"),
                                QStringLiteral("strftime 형식으로 파일명 지정"), current);
    if (!entry)
        return;
    // An empty entry saves the default template, never an empty one.
    if (entry->isEmpty())
        *entry = QString::fromUtf16(kDefaultLogTemplate);
    // Only '..' components are checked here; ExpandLogName checks the expanded name again whenever
    // a record is written.
    if (TemplateClimbsOut(*entry)) {
        AskUser(this, {QStringLiteral("로그 파일 형식"),
                       QStringLiteral("로그 파일은 대화 내용 저장 폴더 안에만 만들 수 있습니다.\n"
                                      "\"..\" 폴더는 쓸 수 없습니다: %1")
                           .arg(*entry),
                       QMessageBox::Ok, QMessageBox::Warning});
        return;
    }
    Settings().Set(Key::kChatFile, *entry);
}

void CLogFrame::UpdateCommandUi(int command, QAction& action) {
    // Saving counts as on only when the setting is exactly 1; the folder and clear-at-sign-in
    // commands are disabled otherwise.
    const bool saving = Settings().Get(Key::kChatSave) == 1;
    switch (command) {
        case kAutoSave:
            action.setCheckable(true);
            action.setChecked(saving);
            break;
        case kFolder:
            action.setEnabled(saving);
            break;
        case kClearAtSignIn:
            action.setEnabled(saving);
            action.setCheckable(true);
            action.setChecked(Settings().Get(Key::kLogInit) == 1);
            break;
        default:
            break;
    }
}

void CLogFrame::FillContextMenu(QMenu& menu) {
    auto add = [&](const QString& text, int command) {
        // The command number goes in the action's data, and the action's state is set as the menu
        // is built.
        QAction* action = menu.addAction(text);
        action->setData(command);
        UpdateCommandUi(command, *action);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    };
    add(QStringLiteral("대화 내용 자동 저장"), kAutoSave);
    add(QStringLiteral("대화 내용 저장 폴더..."), kFolder);
    add(QStringLiteral("대화 로그 지우기"), kClearLog);
    menu.addSeparator();
    add(QStringLiteral("로그파일 형식 지정"), kFileFormat);
    add(QStringLiteral("로그인시 대화 내용 지우기"), kClearAtSignIn);
    menu.addSeparator();
    QAction* find = menu.addAction(QStringLiteral("대화 찾기..."));
    // Shows the key in the menu; the window's QShortcut is what handles it.
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, &CLogFrame::OpenSearch);
}

// ---- placement and closing --------------------------------------------------

void CLogFrame::PlaceOnScreen() {
    // The window manager's frame counts: a caption below the panel is off-screen too.
    AlignBottomRightIfOutside(*this);
}

void CLogFrame::SavePlacement() {
    // A hidden or minimized window's geometry is not saved, so the last normal placement stays.
    if (!isVisible() || isMinimized())
        return;
    Settings().Set(Key::kLogX, pos().x());
    Settings().Set(Key::kLogY, pos().y());
    Settings().Set(Key::kLogWidth, width());
    Settings().Set(Key::kLogHeight, height());
}

void CLogFrame::closeEvent(QCloseEvent* event) {
    // Closing only hides: the records of the run stay.
    SavePlacement();
    // Ignoring the event keeps the widget and its records; it is minimized and hidden instead, and
    // ShowWindow brings it back.
    event->ignore();
    setWindowState(windowState() | Qt::WindowMinimized);
    hide();
}

void CLogFrame::ShowWindow() {
    // showNormal undoes the minimized state closeEvent left; a window already shown is only
    // raised.
    if (isMinimized() || !isVisible())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    PostUserEvent(this, kShow);
}

// ---- search -----------------------------------------------------------------

void CLogFrame::OpenSearch() {
    MakeSearchPane();
    m_searchPane->show();
    m_searchField->setFocus();
    m_searchField->selectAll();
}

void CLogFrame::CloseSearch() {
    if (m_searchPane)
        m_searchPane->hide();
    ShowLiveView();
    m_view->setFocus();
}

bool CLogFrame::IsSearchOpen() const {
    // False until the pane exists, and asking does not build it.
    return m_searchPane && !m_searchPane->isHidden();
}

bool CLogFrame::IsShowingExcerpt() const {
    return m_excerptPane && m_stack->currentWidget() == m_excerptPane;
}

void CLogFrame::Search(const QString& text) {
    MakeSearchPane();
    // Rows and both hit lists are cleared together, so they stay index for index.
    m_hits->clear();
    m_viewHits.clear();
    m_fileHits.clear();
    m_searchStatus->clear();
    if (text.isEmpty())
        return;

    // This run's records first: the document's own search ignores case.
    QTextDocument* document = m_view->document();
    // After each match the search resumes at the next block, so a block gives at most one row
    // however often it holds the text.
    for (QTextCursor found = document->find(text, 0); !found.isNull();
         found = document->find(text, found.block().position() + found.block().length())) {
        const QTextBlock block = found.block();
        QTextBlock header = block;
        // Walks back to the nearest time line; a match above all of them leaves date and sender
        // empty.
        while (header.isValid() && !IsViewHeader(header.text()))
            header = header.previous();
        QString when;
        QString who;
        if (header.isValid()) {
            const QString line = header.text();
            // For a line "[T] name", `when` is T and `who` is name.
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            when = line.mid(1, close - 1);
            who = line.mid(close + 2);
        }
        // Kept by row as the selection to restore when the row is chosen.
        m_viewHits.push_back(
            {found.selectionStart(), found.selectionEnd() - found.selectionStart()});
        auto* item = new QTreeWidgetItem(
            m_hits, {QStringLiteral("이 창 %1").arg(when), who, block.text().trimmed()});
        item->setToolTip(2, block.text());
    }

    int fileHits = 0;
    bool truncated = false;
    if (ChatPathExists()) {
        // File hits come newest first and are kept by row after the window's own.
        LogSearchResult result = SearchLogs(ChatPath(), m_log.Account(), text);
        truncated = result.truncated;
        fileHits = static_cast<int>(result.hits.size());
        m_fileHits = std::move(result.hits);
        const QDir base(ChatPath());
        for (const LogHit& hit : m_fileHits) {
            QString when = hit.time;
            when.replace(QLatin1Char('-'), QLatin1Char(' '));
            auto* item = new QTreeWidgetItem(m_hits, {when, hit.partner, hit.line.trimmed()});
            // Tooltips give the file relative to the log folder, the partner's account and the
            // whole line.
            item->setToolTip(0, base.relativeFilePath(hit.file));
            item->setToolTip(1, hit.partnerAccount);
            item->setToolTip(2, hit.line);
        }
    }
    // Dates and names whole; the line takes what is left.
    m_hits->resizeColumnToContents(0);
    m_hits->resizeColumnToContents(1);
    const int viewHits = static_cast<int>(m_viewHits.size());
    // The status gives both counts, with a trailing word when SearchLogs stopped at its limit.
    if (viewHits + fileHits == 0)
        m_searchStatus->setText(QStringLiteral("찾는 내용이 없습니다."));
    else
        m_searchStatus->setText(QStringLiteral("이 창 %1건, 로그 파일 %2건%3")
                                    .arg(viewHits)
                                    .arg(fileHits)
                                    .arg(truncated ? QStringLiteral(" 이상") : QString()));
}

void CLogFrame::ChooseHit(int row) {
    // Rows below viewCount are window hits; the rest index m_fileHits in the same order.
    if (row < 0)
        return;
    const auto viewCount = static_cast<int>(m_viewHits.size());
    if (row < viewCount) {
        // The live view comes forward first, as an excerpt may be showing.
        ShowLiveView();
        const ViewHit& hit = m_viewHits[static_cast<std::size_t>(row)];
        QTextCursor cursor(m_view->document());
        cursor.setPosition(hit.position);
        cursor.setPosition(hit.position + hit.length, QTextCursor::KeepAnchor);
        m_view->setTextCursor(cursor);
        m_view->ensureCursorVisible();
        return;
    }
    const auto index = static_cast<std::size_t>(row - viewCount);
    // A row beyond both lists is ignored.
    if (index < m_fileHits.size())
        ShowExcerpt(m_fileHits[index]);
}

// The records around a match that belong to its conversation: one file may
// hold a month of conversations with everyone, so those of other partners
// are left out.
static LogExcerpt ConversationAround(const LogHit& hit, const QString& own) {
    // Sixty records each side are read so that enough remain once other partners' records are
    // dropped.
    LogExcerpt around = ReadLogAround(hit.file, hit.position, 60, 60);
    // Without a partner account nothing can be filtered, so the records come back as read.
    if (hit.partnerAccount.isEmpty() || around.index < 0)
        return around;
    LogExcerpt kept;
    for (int i = 0; i < static_cast<int>(around.entries.size()); ++i) {
        LogEntry& entry = around.entries[static_cast<std::size_t>(i)];
        // The matched record stays whoever sent it; others stay only if from the partner or the
        // user. Text before the first header has an empty account, so it stays only when `own` is
        // empty.
        const bool ours =
            entry.senderAccount.compare(hit.partnerAccount, Qt::CaseInsensitive) == 0 ||
            entry.senderAccount.compare(own, Qt::CaseInsensitive) == 0;
        if (i == around.index)
            kept.index = static_cast<int>(kept.entries.size());
        else if (!ours)
            continue;
        kept.entries.push_back(std::move(entry));
    }
    // At most twenty on either side.
    const int first = std::max(0, kept.index - 20);
    const int last = std::min(static_cast<int>(kept.entries.size()), kept.index + 21);
    kept.entries.erase(kept.entries.begin() + last, kept.entries.end());
    kept.entries.erase(kept.entries.begin(), kept.entries.begin() + first);
    kept.index -= first;
    return kept;
}

void CLogFrame::ShowExcerpt(const LogHit& hit) {
    const LogExcerpt excerpt = ConversationAround(hit, m_log.Account());
    MakeExcerptPane();
    m_excerpt->SetText(QString());
    int matchStart = 0;
    for (int i = 0; i < static_cast<int>(excerpt.entries.size()); ++i) {
        const LogEntry& entry = excerpt.entries[static_cast<std::size_t>(i)];
        // A newline goes between records; the first one starts with a newline only when it has a
        // header, as the live view's items do.
        if (i > 0 || !entry.time.isEmpty())
            m_excerpt->AppendText(QStringLiteral("\n"));
        // matchStart is where the matched record begins in the excerpt's text.
        if (i == excerpt.index)
            matchStart = m_excerpt->TextLength();
        if (!entry.time.isEmpty()) {
            QString when = entry.time;
            when.replace(QLatin1Char('-'), QLatin1Char(' '));
            m_excerpt->SetAttributes(kTimeAttributes);
            m_excerpt->AppendText(QStringLiteral("[%1] ").arg(when));
            m_excerpt->SetAttributes(QStringLiteral("color=gray"));
            m_excerpt->AppendText(entry.senderName);
            m_excerpt->AppendText(QStringLiteral("\n"));
        }
        // The text's left margin of 200 sets it in from the time line's 50.
        m_excerpt->SetAttributes(QStringLiteral("leftmargin=200 color=black"));
        m_excerpt->AppendText(entry.text);
    }
    // The first ten characters of the time are its "yyyy/MM/dd" date.
    const QString day = hit.time.left(10);
    // Without a partner the file's name goes in the title.
    m_excerptTitle->setText(
        QStringLiteral("%1 님과의 대화 · %2 · Esc: 돌아가기")
            .arg(hit.partner.isEmpty() ? QFileInfo(hit.file).fileName() : hit.partner, day));
    m_excerptTitle->setToolTip(hit.file);
    m_stack->setCurrentWidget(m_excerptPane);

    // The match itself, selected and in sight.
    const QString needle = m_searchField->text();
    // The field's current text is looked for from the matched record on; if it is empty or not
    // found there, the cursor goes to the record's start.
    QTextCursor found =
        needle.isEmpty() ? QTextCursor() : m_excerpt->document()->find(needle, matchStart);
    if (found.isNull()) {
        found = QTextCursor(m_excerpt->document());
        found.setPosition(matchStart);
    }
    m_excerpt->setTextCursor(found);
    m_excerpt->ensureCursorVisible();
}

void CLogFrame::ShowLiveView() {
    m_stack->setCurrentWidget(m_view);
}

}  // namespace quillon
