#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

#include "desktop/PopupAnimation.h"
#include "platform/Ticks.h"

class QPainter;

namespace quillon {

class CTrayWndList;

// One pop-up: a small borderless window that appears above the taskbar, stays
// while it is shown or hovered, and disappears again. It never takes the
// keyboard focus. Subclasses give the text, the pictures and what a click does;
// the timing, colours, font and drawing are shared.
class CTrayWndItem : public QWidget {
    Q_OBJECT

  public:
    explicit CTrayWndItem(const Clock& clock = Clock::System());
    ~CTrayWndItem() override;

    // Places the item in `list`'s next free slot and starts showing it. Slides:
    // horizontal 1 from the right edge, 2 from the left; vertical 1 from the
    // bottom edge, 2 from the top; 0 none. Layered items fade. Framed items
    // get a frame. Normally called by CTrayWndList::Show.
    void Show(CTrayWndList* list, int horizontalSlide, int verticalSlide, bool layered,
              bool framed);

    virtual int GetStepInterval() const { return 7; }
    virtual int GetShowTime() const { return 5000; }
    // button: 1 left, 2 right.
    virtual void OnItemClick(int button) { (void)button; }
    virtual QString GetText() const { return QStringLiteral("CTrayWndItem"); }
    virtual QColor GetTextColor(bool hovered) const;
    virtual QColor GetBkColor() const;
    virtual QFont CreateTextFont() const;
    // Picture ids of resources/Art.h; 0 none.
    virtual int GetCloseBitmapId() const { return 0; }
    virtual int GetIconBitmapId() const { return 0; }
    virtual void DrawContent(QPainter& painter);

    int Slot() const { return m_slot; }
    CTrayWndList* List() const { return m_list; }
    bool Clicked() const { return m_clicked; }
    bool Framed() const { return m_framed; }
    // The phases; null before Show.
    const PopupAnimation* Animation() const { return m_animation ? &*m_animation : nullptr; }
    // The close box (top-right): the size of its picture; empty when there is none.
    QSize CloseBox() const { return m_closeBox; }

    // One animation step now (the timer calls it; tests may too).
    void OnStep();
    // The mouse over the item, as the window reports it (tests may call it).
    void SetHovered(bool hovered);
    // A button released at `pos` (client coordinates): what a click does.
    void OnButtonUp(Qt::MouseButton button, const QPoint& pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    friend class CTrayWndList;
    void SetSlot(int slot) { m_slot = slot; }
    void Detach() { m_list = nullptr; }  // the list is going: nothing to tell it
    void ApplyOpacity();
    QPixmap CloseBitmap() const;

    const Clock& m_clock;
    CTrayWndList* m_list = nullptr;
    int m_slot = -1;
    std::optional<PopupAnimation> m_animation;
    QSize m_closeBox;
    bool m_clicked = false;
    bool m_framed = false;
    bool m_finished = false;
    QBasicTimer m_timer;
};

}  // namespace quillon
