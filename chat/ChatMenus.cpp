/*
 * Builds the conversation window's menus from lists of command numbers. The bar gets three top
 * menus, and each pane's context menu gets its own list, with labels from BarLabel or
 * ContextLabel. Each entry stores its command number as action data and calls the command handler
 * when triggered. The state updater refreshes each entry every time its menu is about to show. A 0
 * in a list becomes a separator, and a tab in a label turns the part after it into the entry's
 * shortcut.
 */
#include "chat/ChatMenus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "chat/ChatCommandIds.h"

namespace quillon {

namespace {

using namespace ChatCmd;

// A 0 in a command list means a separator. Update also skips actions whose data reads 0, which
// covers separators, since they carry no data.
constexpr int kSeparator = 0;

// The menu bar's label of a command.
QString BarLabel(int command) {
    switch (command) {
        case kFileAccept:
            return QStringLiteral("파일 자동 수신");
        case kOpenFileFolder:
            return QStringLiteral("받은 파일 폴더 열기");
        case kFileFolder:
            return QStringLiteral("받은 파일 저장 폴더...");
        case kViewLogs:
            return QStringLiteral("전체 대화 로그 보기");
        case kClearDisplay:
            return QStringLiteral("대화 내용 지우기(&E)");
        case kAutoSave:
            return QStringLiteral("대화 내용 자동 저장");
        case kSaveFolder:
            return QStringLiteral("대화 내용 저장 폴더...");
        case kClose:
            return QStringLiteral("닫기(&C)");
        case kHideMenu:
            return QStringLiteral("메뉴 감추기");
        case kHideFrame:
            return QStringLiteral("프레임 감추기(&H)\tF11");
        case kAutoTransparent:
            return QStringLiteral("비활성 자동 투명");
        case kFont:
            return QStringLiteral("글꼴 바꾸기(&F)");
        case kFontColour:
            return QStringLiteral("글꼴 색상 바꾸기(&C)");
        case kUseEmoticons:
            return QStringLiteral("이모티콘 사용(&E)");
        case kEmoticons:
            return QStringLiteral("이모티콘\tF2");
        case kBackgroundColour:
            return QStringLiteral("배경 색상 바꾸기");
        case kLineColour:
            return QStringLiteral("라인 색상 바꾸기");
        case kInvite:
            return QStringLiteral("친구초대(&I)\tF3");
        case kSameName:
            return QStringLiteral("동일 대화명 표시 안함");
        case kKeepFlashing:
            return QStringLiteral("채팅창 Flash 알림 유지");
        case kMessagePopup:
            return QStringLiteral("신규 메세지 팝업 알림");
        case kMessageSound:
            return QStringLiteral("신규 메세지 소리 알림");
        case kShowLeaving:
            return QStringLiteral("채팅방 나감 표시");
        case kTopmost:
            return QStringLiteral("항상 위(&T)");
        default:
            return {};
    }
}

// The context menus' label, where it differs from the menu bar's.
QString ContextLabel(int command) {
    switch (command) {
        case kHideFrame:
            return QStringLiteral("프레임 감추기\tF11");
        case kTopmost:
            return QStringLiteral("항상 위");
        case kInvite:
            return QStringLiteral("친구초대\tF3");
        case kClose:
            return QStringLiteral("닫기\tESC");
        case kUseEmoticons:
            return QStringLiteral("이모티콘 보기");
        case kEmoticons:
            return QStringLiteral("이모티콘");
        case kBackgroundColour:
            return QStringLiteral("배경 색상 변경");
        case kLineColour:
            return QStringLiteral("라인 색상 변경");
        case kFont:
            return QStringLiteral("폰트 바꾸기");
        case kFontColour:
            return QStringLiteral("폰트 색상 바꾸기");
        default:
            return BarLabel(command);
    }
}

// These entries are toggles; whether they show as checked is left to the state updater.
bool IsCheckable(int command) {
    switch (command) {
        case kFileAccept:
        case kAutoSave:
        case kHideMenu:
        case kHideFrame:
        case kAutoTransparent:
        case kUseEmoticons:
        case kSameName:
        case kKeepFlashing:
        case kMessagePopup:
        case kMessageSound:
        case kShowLeaving:
        case kTopmost:
            return true;
        default:
            return false;
    }
}

}  // namespace

// An action with no data reads 0 here, which is why 0 is not used as a command.
int ChatCommandOf(const QAction& action) {
    return action.data().toInt();
}

// Both callbacks are called later from menu signals, so they must stay valid as long as the menus
// exist.
ChatMenus::ChatMenus(CommandHandler onCommand, StateUpdater updateUi)
    : m_onCommand(std::move(onCommand)), m_updateUi(std::move(updateUi)) {}

// The connections capture `this`, so this object must outlive every menu it builds. 0 entries
// become separators, and all other entries become actions tagged with their command.
void ChatMenus::Build(QMenu& menu, const QList<int>& commands, bool context) const {
    for (const int command : commands) {
        if (command == kSeparator) {
            menu.addSeparator();
            continue;
        }
        // The key after the tab is the entry's shortcut, not part of its
        // name: screen readers read the name, and the menu shows the key in
        // its own column. The window's key handling runs the command; the
        // shortcut only answers while the menu itself has the keyboard.
        const QString label = context ? ContextLabel(command) : BarLabel(command);
        // For example, "이모티콘\tF2" gives the entry "이모티콘" with the shortcut F2, and a label without
        // a tab is used whole.
        const qsizetype tab = label.indexOf(u'\t');
        QAction* action = menu.addAction(tab < 0 ? label : label.left(tab));
        if (tab >= 0) {
            action->setShortcut(QKeySequence::fromString(label.mid(tab + 1)));
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcutVisibleInContextMenu(true);
        }
        action->setData(command);
        // Non-toggle commands stay plain entries; only IsCheckable's list gets a check box.
        action->setCheckable(IsCheckable(command));
        // The menu is the connection's context, so the connection ends when the menu is destroyed.
        QObject::connect(action, &QAction::triggered, &menu,
                         [this, command] { m_onCommand(command); });
    }
    // Check states and enabled states are refreshed each time the menu opens, not when it is
    // built.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { Update(menu); });
}

// The three bar menus are kept in m_menus after being built from the command lists below.
void ChatMenus::Fill(QMenuBar& bar) {
    struct Top {
        const char16_t* title;
        QList<int> commands;
    };
    const QList<Top> tops = {
        {u"파일(&F)",
         {kFileAccept, kOpenFileFolder, kFileFolder, kSeparator, kViewLogs, kClearDisplay,
          kAutoSave, kSaveFolder, kSeparator, kClose}},
        {u"보기(&V)",
         {kHideMenu, kHideFrame, kAutoTransparent, kTopmost, kSeparator, kFont, kFontColour,
          kSeparator, kUseEmoticons, kEmoticons, kSeparator, kBackgroundColour, kLineColour}},
        {u"대화(&T)",
         {kInvite, kSeparator, kSameName, kKeepFlashing, kMessagePopup, kMessageSound,
          kShowLeaving}},
    };
    for (const Top& top : tops) {
        // Titles are UTF-16 literals, converted with fromUtf16.
        QMenu* menu = bar.addMenu(QString::fromUtf16(top.title));
        Build(*menu, top.commands, false);
        m_menus << menu;
    }
}

// Each pane gets its own command list with context labels; a pane value not handled here adds
// nothing.
void ChatMenus::FillContext(QMenu& menu, Pane pane) const {
    switch (pane) {
        case Pane::kHeader:
            Build(menu,
                  {kHideMenu, kHideFrame, kAutoTransparent, kTopmost, kSeparator, kInvite,
                   kSeparator, kClose},
                  true);
            break;
        case Pane::kDisplay:
            Build(menu,
                  {kKeepFlashing, kSameName, kSeparator, kMessagePopup, kMessageSound, kShowLeaving,
                   kSeparator, kUseEmoticons, kEmoticons, kSeparator, kBackgroundColour,
                   kLineColour, kSeparator, kViewLogs, kOpenFileFolder, kFileFolder, kFileAccept},
                  true);
            break;
        case Pane::kInput:
            Build(menu, {kUseEmoticons, kEmoticons, kSeparator, kFont, kFontColour}, true);
            break;
    }
}

// Every action with a nonzero command is handed to the state updater, so separators are skipped.
void ChatMenus::Update(QMenu& menu) const {
    for (QAction* action : menu.actions())
        if (const int command = ChatCommandOf(*action); command != 0)
            m_updateUi(command, *action);
}

}  // namespace quillon
