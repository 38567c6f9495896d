#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "net/Presence.h"

class QAction;
class QMenu;

namespace quillon {

// The family of the panels' 9-point text: "Tahoma" where it is installed,
// else "NanumGothic", else the application's own font.
QString PanelFontFamily();

// The strip at the top of the main window: the own status icon and one line
// "<own name>(<status label>)", cut with an ellipsis when it does not fit. A
// left click opens the status menu, a right click the panel's short menu;
// their commands go to the main window through the handlers below.
class CHeaderPanel final : public QWidget {
  public:
    static constexpr int kHeight = 24;

    using CommandHandler = std::function<void(int command)>;
    // Sets a command's check and enable state before a menu is shown.
    using StateUpdater = std::function<void(int command, QAction& action)>;
    using MenuBarQuery = std::function<bool()>;

    explicit CHeaderPanel(QWidget* parent = nullptr);
    ~CHeaderPanel() override;

    void SetCommandHandler(CommandHandler handler) { m_onCommand = std::move(handler); }
    void SetStateUpdater(StateUpdater updater) { m_updateState = std::move(updater); }
    // Whether the main window shows its menu bar; without it the right-click
    // menu carries the main commands as well.
    void SetMenuBarQuery(MenuBarQuery query) { m_menuBarShown = std::move(query); }

    // The own status, with its icon.
    void SetStatus(Presence status);
    void SetName(const QString& name);

    Presence Status() const { return m_status; }
    // The whole line, and the line as drawn at the current width.
    QString Line() const;
    QString DisplayedLine() const;

    // The menus as a click opens them, with every command's state updated.
    std::unique_ptr<QMenu> BuildStatusMenu();
    std::unique_ptr<QMenu> BuildContextMenu();

    // The background colour of one pixel row: 0xE6E6E6 in the middle row,
    // growing to 0xF2F2F2 at the top and bottom rows.
    static QColor RowColor(int row, int height);
    // The row's colour under `palette`: the light rows above on a light
    // palette, the same shape around the window colour on a dark one.
    static QColor RowColor(int row, int height, const QPalette& palette);
    // The palette's window text, made readable on every row if it is not.
    static QColor TextColor(const QPalette& palette, int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void UsePanelFont() const;

    QAction* AddCommand(QMenu& menu, const QString& text, int command);
    void ShowMenu(std::unique_ptr<QMenu> menu);
    QRect TextRect() const;
    void UpdateAccessibleName();

    CommandHandler m_onCommand;
    StateUpdater m_updateState;
    MenuBarQuery m_menuBarShown;
    Presence m_status = Presence::kOffline;
    QString m_name;
    QPixmap m_icon;
    mutable bool m_panelFontSet = false;
};

}  // namespace quillon
