// The work-area rules with the window manager's frame counted.
#include <gtest/gtest.h>
#include <QWidget>

#include "app/gui/WindowPlacement.h"

using namespace quillon;

namespace {

// A 1024x768 screen with a 28-pixel panel at the bottom, and a 200x300
// window under a frame of 4-pixel borders and a 20-pixel caption.
const QRect kWork(0, 0, 1024, 740);
const QMargins kFrame(4, 20, 4, 4);

QRect FrameAt(QPoint pos, QSize client = QSize(200, 300)) {
    return QRect(pos, client.grownBy(kFrame));
}

TEST(WindowPlacementTest, AlignsTheFrameNotTheClientAreaOnTheBottomRight) {
    struct Case {
        const char* name;
        QPoint pos;
        QPoint want;
    };
    const Case cases[] = {
        {"inside stays", {300, 200}, {300, 200}},
        {"frame on the work area's corner stays", {1024 - 208, 740 - 324}, {816, 416}},
        // The client area would fit; the bottom border and caption would not.
        {"only the frame below the panel", {824, 440}, {816, 416}},
        {"off the right edge", {1000, 100}, {816, 416}},
        {"off the left edge", {-50, 100}, {816, 416}},
        {"off the top", {100, -10}, {816, 416}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlignedBottomRight(FrameAt(c.pos), kWork), c.want);
    }
}

TEST(WindowPlacementTest, ClampsTheFrameInsideMovingAsLittleAsPossible) {
    struct Case {
        const char* name;
        QPoint pos;
        QPoint want;
    };
    const Case cases[] = {
        {"inside stays", {300, 200}, {300, 200}},
        // The default place of the main window at this work area: x = width - 200, y = height -
        // 300.
        {"default main window place", {824, 440}, {816, 416}},
        {"off the left and top", {-30, -5}, {0, 0}},
        {"off the right only", {900, 100}, {816, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClampedInside(FrameAt(c.pos), kWork), c.want);
    }
    // Larger than the work area: its top-left corner on the work area's.
    EXPECT_EQ(ClampedInside(FrameAt({50, 50}, QSize(2000, 1000)), kWork), QPoint(0, 0));
}

TEST(WindowPlacementTest, AFramelessWindowHasNoFrameToCount) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(200, 300);
    window.move(40, 50);
    EXPECT_TRUE(FrameMarginsOf(window).isNull());
    EXPECT_EQ(FrameRectOf(window), QRect(40, 50, 200, 300));
    // Moved back inside by the rule when left outside.
    window.move(-100, -100);
    EXPECT_TRUE(KeepInsideWorkArea(window));
    const QRect work = WorkAreaNear(FrameRectOf(window));
    EXPECT_TRUE(work.contains(FrameRectOf(window)));
    EXPECT_FALSE(KeepInsideWorkArea(window));
}

}  // namespace
