#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace quillon {

// The program's icon in the desktop's tray (StatusNotifierItem where the
// desktop offers it, the X11 tray otherwise): a picture, a sign-in animation,
// a tooltip, a left click that brings the main window forward and a menu the
// main window fills. When a tray host appears after having been absent (the
// tray restarted), it posts 'TRAY' to the window so that it is recreated.
class CTrayIcon : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMaxTip = 127;

    // `window`: the main window, brought forward on a left click and told 'TRAY'.
    explicit CTrayIcon(QWidget* window);
    ~CTrayIcon() override;

    // Stops any animation and shows picture `id` (resources/Art.h); the icon
    // enters the tray with its first picture.
    void SetIcon(int id);
    // The tooltip, cut at 127 characters.
    void SetTip(const QString& text);
    // Shows pictures first..last in turn, one every `intervalMs`.
    void Animate(int firstId, int lastId, int intervalMs);
    void StopAnimation();

    int IconId() const { return m_iconId; }  // the picture shown now; 0 none
    bool IsAnimating() const { return m_animation.isActive(); }
    QString Tip() const;
    // A tray host is there and the icon is in it: the window may hide.
    bool IsInTray() const;

    // What a left click does; by default the window comes forward.
    virtual void OnLeftClick();
    // Fills the right-click menu; by default one disabled "Exit(&X)".
    virtual void FillMenu(QMenu& menu);
    // The main window's replacements for the two above.
    void SetLeftClickHandler(std::function<void()> handler) { m_onLeftClick = std::move(handler); }
    void SetMenuFiller(std::function<void(QMenu&)> filler) { m_fillMenu = std::move(filler); }

    // The right-click menu, refilled each time before it opens.
    QMenu& Menu() { return *m_menu; }
    void RefillMenu();
    QSystemTrayIcon& SystemIcon() { return *m_icon; }

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void ShowFrame(int id);

    QWidget* m_window;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::function<void()> m_onLeftClick;
    std::function<void(QMenu&)> m_fillMenu;
    int m_iconId = 0;
    int m_firstFrame = 0;
    int m_frameCount = 0;
    int m_frame = 0;
    QBasicTimer m_animation;
    QBasicTimer m_watch;  // the tray host's presence, once a second
    bool m_hostSeen = false;
};

}  // namespace quillon
