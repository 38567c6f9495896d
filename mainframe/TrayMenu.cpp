#include "mainframe/TrayMenu.h"

#include <QAction>
#include <QMenu>

#include "mainframe/CommandIds.h"
#include "mainframe/MainMenus.h"

namespace quillon {

namespace {

struct Entry {
    const char16_t* text;  // null: separator
    int command;
    bool checkable;
};

}  // namespace

void FillTrayMenu(QMenu& menu, const MainMenus& menus, bool signedIn, const QString& account,
                  const std::function<void(int command)>& onCommand) {
    using namespace Cmd;
    auto add = [&](std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries) {
            if (!entry.text) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(QString::fromUtf16(entry.text));
            action->setData(entry.command);
            action->setCheckable(entry.checkable);
            QObject::connect(action, &QAction::triggered, &menu,
                             [onCommand, command = entry.command] { onCommand(command); });
        }
    };
    if (signedIn) {
        menu.addAction(account);  // who is signed in; does nothing
        add({{u"로그아웃(&O)", kSignOut, false},
             {nullptr, 0, false},
             {u"온라인(&O)", kStatusOnline, true},
             {u"다른 용무 중(&B)", kStatusBusy, true},
             {u"곧 돌아오겠음(&E)", kStatusBeRightBack, true},
             {u"자리비움(&A)", kStatusAway, true},
             {u"통화중(&P)", kStatusPhone, true},
             {u"식사중(&L)", kStatusLunch, true},
             {u"오프라인으로 표시(&F)", kStatusHidden, true},
             {nullptr, 0, false}});
    }
    add({{u"About", kAbout, false},
         {u"사용약관", kAgreement, false},
         {nullptr, 0, false},
         {u"Exit(&X)", kExit, false}});
    menus.Update(menu);
}

}  // namespace quillon
