/*
 * Animates one pop-up from timestamps the caller passes in. The constructor collapses the target
 * into a start rectangle according to the slide options. Each Step turns the time since the last
 * step into a step size, moves every edge and the opacity towards the current phase's goal, and
 * reports the change.
 */
#include "desktop/PopupAnimation.h"

#include <algorithm>

namespace quillon {

namespace {

// Moves value towards goal by at most step without overshooting: 10 towards 3 by 5 gives 5, then
// 3.
int Towards(int value, int goal, int step) {
    return value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
}

}  // namespace

PopupAnimation::PopupAnimation(const QRect& target, const Options& options, quint64 now)
    : m_options(options),
      m_layered(options.layered),
      m_opacity(options.layered ? 1 : 0),
      m_lastTick(now) {
    // At least one millisecond, since Step divides by it.
    m_options.stepInterval = std::max(1, options.stepInterval);
    m_target = {target.x(), target.y(), target.x() + target.width(), target.y() + target.height()};
    m_start = m_target;
    // Sliding collapses one edge onto its opposite: target top 100, height 120 gives start top and
    // bottom 220, a zero-high strip that grows upward.
    if (options.verticalSlide == 1)
        m_start.top = m_target.bottom;
    if (options.verticalSlide == 2)
        m_start.bottom = m_target.top;
    if (options.horizontalSlide == 1)
        m_start.left = m_target.right;
    if (options.horizontalSlide == 2)
        m_start.right = m_target.left;
    m_current = m_start;
}

void PopupAnimation::MoveTowards(Edges& current, const Edges& goal, int step) {
    current.left = Towards(current.left, goal.left, step);
    current.top = Towards(current.top, goal.top, step);
    current.right = Towards(current.right, goal.right, step);
    current.bottom = Towards(current.bottom, goal.bottom, step);
}

PopupAnimation::Change PopupAnimation::Step(quint64 now) {
    if (m_phase == kShown) {
        // The shown phase counts from the step that completed the appearance;
        // its steps leave that time alone.
        if (m_options.showTime != 0 && !m_hovered &&
            now > m_lastTick + static_cast<quint64>(m_options.showTime)) {
            m_phase = kDisappearing;
            m_lastTick = now;
            return Change::kStartedHiding;
        }
        return Change::kNone;
    }

    // A clock that went backwards gives one step, as a clock that stood still.
    const quint64 elapsed = now > m_lastTick ? now - m_lastTick : 0;
    // Each step covers the whole intervals elapsed, e.g. 20 ms at 7 ms gives 2 pixels and 2
    // percent.
    const int step = static_cast<int>(
        std::clamp<quint64>(elapsed / static_cast<quint64>(m_options.stepInterval), 1, 100000));
    m_lastTick = now;

    if (m_phase == kDisappearing && m_hovered) {
        m_phase = kAppearing;
        return Change::kCameBack;
    }
    if (m_phase == kAppearing) {
        if (m_layered)
            m_opacity = std::min(100, m_opacity + step);
        MoveTowards(m_current, m_target, step);
        // Non-layered pop-ups keep opacity 0, so only the rectangle decides.
        if (m_current == m_target && (m_opacity == 0 || m_opacity == 100)) {
            m_phase = kShown;
            return Change::kFullyShown;
        }
        return Change::kMoved;
    }
    if (m_layered)
        m_opacity = std::max(0, m_opacity - step);
    MoveTowards(m_current, m_start, step);
    if (m_current == m_start && m_opacity == 0)
        return Change::kFinished;
    return Change::kMoved;
}

}  // namespace quillon
