#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>

class QAction;
class QActionGroup;
class QObject;
class QMenu;
class QMenuBar;
class QWidget;

namespace quillon {

// One entry of a menu table; a null text is a separator. Neighbouring
// entries marked `radio` are one set of choices and show a radio mark.
struct MenuEntry {
    const char16_t* text;
    int command;
    bool checkable;
    bool radio = false;
};
inline constexpr MenuEntry kMenuSeparator{nullptr, 0, false};

// The main window's menu bar: "파일(&F)", "도구(&T)" and "도움말(&H)". Every
// entry carries its command id; a menu's entries are made when it first
// opens, before a menu opens each entry's state is brought up to date, and a
// chosen entry runs its command.
class MainMenus final {
  public:
    using CommandHandler = std::function<void(int command)>;
    using StateUpdater = std::function<void(int command, QAction& action)>;

    MainMenus(CommandHandler onCommand, StateUpdater updateUi);

    // Fills `bar` with the three menus.
    void Fill(QMenuBar& bar);
    // Makes the entries of one of the three menus, unless it has them.
    void MakeEntries(QMenu& menu);

    // Gives every entry of `menu` (and its sub-menus) its state now.
    void Update(QMenu& menu) const;

    // Adds the entries of a table to `menu`, each carrying its command and
    // running it when chosen (also in menus built elsewhere, such as the
    // tray's); checkable entries show a mark when their state says so, a
    // radio mark for a run of `radio` entries.
    void AddEntries(QMenu& menu, std::initializer_list<MenuEntry> entries) const;

    // The entry for a command anywhere in the menu bar, or null (the
    // entries are made first).
    QAction* Find(int command);
    QList<QMenu*> Menus() const { return m_menus; }

  private:
    CommandHandler m_onCommand;
    StateUpdater m_updateUi;
    QList<QMenu*> m_menus;
};

// The command id an entry carries, or 0.
int CommandOf(const QAction& action);

// A set of choices in a menu, drawn with radio marks, owned by `parent`.
QActionGroup* MakeChoiceGroup(QObject& parent);

}  // namespace quillon
