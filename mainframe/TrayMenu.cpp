/*
 * Builds the tray menu in a fixed order: the signed-in block first (account line, sign-out, a
 * separator, the status entries, another separator), then the entries every user gets. MainMenus
 * adds each entry, and its Update pass sets the states once all entries are in place.
 */
#include "mainframe/TrayMenu.h"

#include <QAction>
#include <QMenu>

#include "mainframe/CommandIds.h"
#include "mainframe/MainMenus.h"

namespace quillon {

void FillTrayMenu(QMenu& menu, const MainMenus& menus, bool signedIn, const QString& account) {
    using namespace Cmd;
    if (signedIn) {
        menu.addAction(account);  // who is signed in; does nothing
        menus.AddEntries(menu, {{u"로그아웃(&O)", kSignOut, false},
                                kMenuSeparator,
                                {u"온라인(&O)", kStatusOnline, true, true},
                                {u"다른 용무 중(&B)", kStatusBusy, true, true},
                                {u"곧 돌아오겠음(&E)", kStatusBeRightBack, true, true},
                                {u"자리비움(&A)", kStatusAway, true, true},
                                {u"통화중(&P)", kStatusPhone, true, true},
                                {u"식사중(&L)", kStatusLunch, true, true},
                                {u"오프라인으로 표시(&F)", kStatusHidden, true, true},
                                kMenuSeparator});
    }
    menus.AddEntries(menu, {{u"About", kAbout, false},
                            {u"사용약관", kAgreement, false},
                            kMenuSeparator,
                            {u"Exit(&X)", kExit, false}});
    // Runs after both blocks are added, so the states it sets reach the status entries as well as
    // the fixed ones.
    menus.Update(menu);
}

}  // namespace quillon
