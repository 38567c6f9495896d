#pragma once

#include <QList>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace quillon {

// The conversation window's menu bar (menu 139) and the context menus of its
// panes. Every entry carries its command id; before a menu opens each entry's
// check mark and enabled state are brought up to date, and a chosen entry
// runs its command.
class ChatMenus final {
  public:
    using CommandHandler = std::function<void(int command)>;
    using StateUpdater = std::function<void(int command, QAction& action)>;

    // Which pane's context menu.
    enum class Pane { kHeader, kDisplay, kInput };

    ChatMenus(CommandHandler onCommand, StateUpdater updateUi);

    // Fills `bar` with the window's menus.
    void Fill(QMenuBar& bar);
    // Adds a pane's entries to `menu`, wired.
    void FillContext(QMenu& menu, Pane pane) const;
    // Gives every entry of `menu` its state now.
    void Update(QMenu& menu) const;

    QList<QMenu*> Menus() const { return m_menus; }

  private:
    void Build(QMenu& menu, const QList<int>& commands, bool context) const;

    CommandHandler m_onCommand;
    StateUpdater m_updateUi;
    QList<QMenu*> m_menus;
};

// The command id an entry of these menus carries, or 0.
int ChatCommandOf(const QAction& action);

}  // namespace quillon
