#pragma once

#include <QString>

class QMenu;

namespace quillon {

class MainMenus;

// Fills the tray icon's menu: when signed in, the own account (a plain entry),
// "로그아웃(&O)" and the statuses; always "About", "사용약관" and "Exit(&X)".
// The entries carry the main menu's commands, run them as the menu bar does and
// take their enabled and checked states from `menus` now.
void FillTrayMenu(QMenu& menu, const MainMenus& menus, bool signedIn, const QString& account);

}  // namespace quillon
