/*
 * Builds the main window's menu bar lazily and ties each entry to a command id stored in the
 * action's data. Fill adds the three titles in a fixed order; on each opening a menu first gets
 * its entries once through MakeEntries, then Update walks it and its sub-menus and passes every
 * entry to the state updater. A chosen entry calls the command handler with its id. Find builds
 * all entries before searching, so it works before any menu has been opened.
 */
#include "mainframe/MainMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "mainframe/CommandIds.h"

namespace quillon {

// Separators and sub-menu actions carry no data, and an empty QVariant converts to 0, which is why
// Update and Find skip 0.
int CommandOf(const QAction& action) {
    return action.data().toInt();
}

QActionGroup* MakeChoiceGroup(QObject& parent) {
    auto* group = new QActionGroup(&parent);
    // An exclusive group draws radio marks; none may be marked (the own
    // status may be one the menu does not list), and the marks follow the
    // state, never the click.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return group;
}

MainMenus::MainMenus(CommandHandler onCommand, StateUpdater updateUi)
    : m_onCommand(std::move(onCommand)), m_updateUi(std::move(updateUi)) {}

// A run of radio entries shares one group. Any non-radio entry ends the run, separators included,
// so the next run gets a new group: the seven status entries form one group, while the three name
// entries are only checkable and get their marks from the updater.
void MainMenus::AddEntries(QMenu& menu, std::initializer_list<MenuEntry> entries) const {
    QActionGroup* choices = nullptr;
    for (const MenuEntry& entry : entries) {
        if (!entry.radio)
            choices = nullptr;
        if (!entry.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf16(entry.text));
        action->setData(entry.command);
        action->setCheckable(entry.checkable || entry.radio);
        if (entry.radio) {
            if (!choices)
                choices = MakeChoiceGroup(menu);
            choices->addAction(action);
        }
        // The connection ends with the menu, but the lambda keeps this, so MainMenus must outlive
        // every menu it fills, tray menus included.
        QObject::connect(action, &QAction::triggered, &menu,
                         [this, command = entry.command] { m_onCommand(command); });
    }
}

// Recurses into sub-menus; entries with command 0 are never passed to the updater.
void MainMenus::Update(QMenu& menu) const {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu())
            Update(*sub);
        else if (const int command = CommandOf(*action); command != 0)
            m_updateUi(command, *action);
    }
}

void MainMenus::Fill(QMenuBar& bar) {
    // Only the titles now: the entries are made as a menu first opens, since
    // most runs open few of them, if any.
    m_menus = {bar.addMenu(QStringLiteral("파일(&F)")), bar.addMenu(QStringLiteral("도구(&T)")),
               bar.addMenu(QStringLiteral("도움말(&H)"))};
    for (QMenu* menu : m_menus) {
        // Runs on every opening; MakeEntries returns at once after the first, so only the states
        // are refreshed.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
            MakeEntries(*menu);
            Update(*menu);
        });
    }
}

void MainMenus::MakeEntries(QMenu& menu) {
    // Emptiness is the only guard against building twice, so a menu that already holds actions is
    // left unbuilt.
    if (!menu.isEmpty())
        return;
    using namespace Cmd;
    // A sub-menu's states are brought up to date as it opens.
    auto subMenu = [this](QMenu& parent, const QString& title) {
        QMenu* sub = parent.addMenu(title);
        // A sub-menu is refreshed again as it opens, on top of the refresh its parent did.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub] { Update(*sub); });
        return sub;
    };
    // value() gives null past the end of the list, so before Fill no branch matches and nothing is
    // built.
    if (&menu == m_menus.value(0)) {
        QMenu* status = subMenu(menu, QStringLiteral("상태(&S)"));
        AddEntries(*status, {{u"온라인(&O)", kStatusOnline, true, true},
                             {u"다른 용무 중(&B)", kStatusBusy, true, true},
                             {u"곧 돌아오겠음(&E)", kStatusBeRightBack, true, true},
                             {u"자리비움(&A)", kStatusAway, true, true},
                             {u"통화중(&P)", kStatusPhone, true, true},
                             {u"식사중(&L)", kStatusLunch, true, true},
                             {u"오프라인으로 표시(&F)", kStatusHidden, true, true}});
        AddEntries(menu, {{u"로그아웃 (&O)", kSignOut, false},
                          {u"자동 로그인", kAutoSignIn, true},
                          kMenuSeparator,
                          {u"대화 상대 추가(&A)...", kAddContact, false},
                          {u"대화 상대 차단(&B)", kBlock, false},
                          {u"차단 해제(&U)", kUnblock, false},
                          {u"대화 상대 삭제(&D)", kRemoveContact, false},
                          kMenuSeparator,
                          {u"그룹 추가(&A)...", kAddGroup, false},
                          {u"그룹 이름 바꾸기(&R)...", kRenameGroup, false},
                          {u"그룹 삭제(&D)", kRemoveGroup, false},
                          kMenuSeparator,
                          {u"전체 대화 로그 보기", kShowLog, false},
                          {u"대화 내용 자동 저장", kAutoSaveChat, true},
                          {u"대화 내용 저장 폴더...", kChatFolder, false},
                          {u"로그파일 형식 지정", kLogFileFormat, false},
                          kMenuSeparator,
                          {u"받은 파일 폴더 열기", kOpenReceivedFolder, false},
                          {u"받은 파일 저장 폴더...", kReceivedFolder, false},
                          kMenuSeparator,
                          {u"닫기(&C)", kClose, false},
                          {u"종료(&X)", kExit, false}});
    } else if (&menu == m_menus.value(1)) {
        QMenu* sort = subMenu(menu, QStringLiteral("정렬(&S)"));
        AddEntries(*sort, {{u"그룹(&G)", kArrangeByGroup, true, true},
                           {u"온라인/오프라인 상태(&O)", kArrangeOnline, true, true},
                           {u"프라이버시(&P)", kArrangePrivacy, true, true},
                           kMenuSeparator,
                           {u"오프라인 대화 상대끼리 표시(&F)", kOfflineTogether, true},
                           {u"그룹 상태 저장", kSaveExpand, true}});
        QMenu* names = subMenu(menu, QStringLiteral("이름 표시(&N)"));
        AddEntries(*names, {{u"상대가 지정한 이름", kNameFriendly, true},
                            {u"내가 변경한 이름", kNameCustom, true},
                            {u"변경이름 + 상대이름", kNameBoth, true},
                            kMenuSeparator,
                            {u"친구 이름 변경", kRenameContact, false}});
        AddEntries(menu, {{u"대화명 변경", kChangeName, false},
                          kMenuSeparator,
                          {u"로그인 팝업 알림", kNotifySignIn, true},
                          {u"로그아웃 팝업 알림", kNotifySignOut, true},
                          {u"자동 자리 비움", kAutoAway, true},
                          {u"전화면 자동 감지", kAutoBusy, true},
                          kMenuSeparator,
                          {u"메인창 자동 숨김", kAutoHide, true},
                          {u"메뉴 감추기", kToggleMenu, true},
                          {u"항상 위(&T)", kTopmost, true}});
    } else if (&menu == m_menus.value(2)) {
        AddEntries(menu,
                   {{u"사용약관", kAgreement, false}, {u"quillon 정보(&A)...", kAbout, false}});
    }
}

// Every menu is built first, since an unopened menu has no entries to search.
QAction* MainMenus::Find(int command) {
    for (QMenu* menu : m_menus)
        MakeEntries(*menu);
    // Searches depth-first, sub-menus in place, and returns the first entry with the command, or
    // null.
    std::function<QAction*(QMenu*)> search = [&](QMenu* menu) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                if (QAction* found = search(sub))
                    return found;
            } else if (CommandOf(*action) == command) {
                return action;
            }
        }
        return nullptr;
    };
    for (QMenu* menu : m_menus)
        if (QAction* found = search(menu))
            return found;
    return nullptr;
}

}  // namespace quillon
