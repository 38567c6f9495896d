#pragma once

#include <QRect>
#include <QtGlobal>

namespace quillon {

// The life of one pop-up, step by step, with the time passed in: it appears
// (fading in and sliding from its start rectangle to its target), stays shown
// for the show time while the mouse is not over it, then disappears (fading
// out and sliding back). The mouse over a disappearing pop-up brings it back.
class PopupAnimation final {
  public:
    enum Phase : int { kAppearing = 0, kShown = 1, kDisappearing = 2 };
    enum class Change {
        kNone,
        kMoved,          // opacity or rectangle changed
        kFullyShown,     // reached its place: now shown
        kStartedHiding,  // the show time is over
        kCameBack,       // the mouse stopped it disappearing
        kFinished,       // back at the start and transparent: destroy it
    };

    struct Options {
        int horizontalSlide = 0;  // 1 starts at the right edge, 2 at the left
        int verticalSlide = 0;    // 1 starts at the bottom edge, 2 at the top
        bool layered = true;      // fades (opacity 1..100); else opacity stays 0
        int stepInterval = 7;     // milliseconds per step
        int showTime = 5000;      // milliseconds; 0 keeps it until clicked
    };

    PopupAnimation(const QRect& target, const Options& options, quint64 now);

    // One step at time `now`.
    Change Step(quint64 now);
    void SetHovered(bool hovered) { m_hovered = hovered; }

    Phase CurrentPhase() const { return m_phase; }
    bool Hovered() const { return m_hovered; }
    bool Layered() const { return m_layered; }
    int Opacity() const { return m_opacity; }  // percent
    // The window's alpha for the opacity: percent x 255 / 100.
    int Alpha() const { return m_opacity * 255 / 100; }
    QRect StartRect() const { return ToRect(m_start); }
    QRect TargetRect() const { return ToRect(m_target); }
    QRect CurrentRect() const { return ToRect(m_current); }

  private:
    // Edges with exclusive right and bottom, so a rectangle can be zero high
    // while it slides out of nothing.
    struct Edges {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Edges&) const = default;
    };
    static QRect ToRect(const Edges& e) {
        return QRect(e.left, e.top, e.right - e.left, e.bottom - e.top);
    }
    static void MoveTowards(Edges& current, const Edges& goal, int step);

    Options m_options;
    bool m_layered;
    int m_opacity;
    Phase m_phase = kAppearing;
    bool m_hovered = false;
    Edges m_start;
    Edges m_target;
    Edges m_current;
    quint64 m_lastTick;
};

}  // namespace quillon
