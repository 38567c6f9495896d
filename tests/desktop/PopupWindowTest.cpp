/*
 * Drives tray pop-ups (CTrayNoticeItem) through a CTrayWndList on a ManualClock, checking slots
 * and geometry, the states reported to the list, what each click runs, and when items are
 * destroyed. The fixture installs a shell opener that only records targets, and a work area that
 * reads the fixture's workArea field each time. Time moves only when a test advances clock.now and
 * calls OnStep.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>

#include "desktop/gui/CTrayNoticeItem.h"
#include "desktop/gui/CTrayWndList.h"
#include "net/PopupItem.h"
#include "platform/ShellOpen.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestUtil.h"

namespace quillon {
namespace {

using test::ManualClock;
using test::WaitUntil;

// A list that records the states its items reach.
class RecordingList final : public CTrayWndList {
  public:
    void OnItemState(CTrayWndItem& item, int state) override {
        // Records the item's slot with each state; for kRemoved that is the slot just freed.
        states.push_back({item.Slot(), state});
    }
    std::vector<std::pair<int, int>> states;
};

class PopupWindowTest : public ::testing::Test {
  protected:
    PopupWindowTest() {
        // Stacks upwards from the bottom corner in slots 170 wide and 120 high, as the geometries
        // below bear out.
        list.Configure(true, 170, 120);
        // The lambda reads workArea on each call, so a test that changes workArea before showing
        // items places them in the new area.
        list.SetWorkArea([this] { return workArea; });
        SetShellOpener([this](const QString& target) { opened << target; });
    }
    // Clears the opener so no later code calls into this destroyed fixture.
    ~PopupWindowTest() override { SetShellOpener({}); }

    CTrayNoticeItem* Notice(const QString& text, QString link = {}) {
        auto popup =
            std::make_unique<PopupItem>(text, std::move(link), [this, text] { clicked << text; });
        popup->SetSecondAction([this, text] { rightClicked << text; });
        // list.Show takes ownership of the item and returns it as the base type.
        return static_cast<CTrayNoticeItem*>(
            list.Show(std::make_unique<CTrayNoticeItem>(std::move(popup), clock)));
    }
    // Steps the item until it is fully shown (7 ms a step).
    void ShowFully(CTrayWndItem& item) {
        // 200 steps is more than the 99 a fade-in takes at 7 ms, so a stuck animation cannot loop
        // forever.
        for (int i = 0; i < 200 && item.Animation()->CurrentPhase() != PopupAnimation::kShown;
             ++i) {
            clock.now += 7;
            item.OnStep();
        }
    }

    QRect workArea{0, 0, 1024, 768};
    ManualClock clock;
    RecordingList list;
    QStringList clicked;
    QStringList rightClicked;
    QStringList opened;
};

TEST_F(PopupWindowTest, ThreePopupsStackAndAFreedSlotIsTakenAgain) {
    CTrayNoticeItem* a = Notice("a\n\n로그인 하셨습니다");
    CTrayNoticeItem* b = Notice("b\n\n로그인 하셨습니다");
    CTrayNoticeItem* c = Notice("c\n\n로그인 하셨습니다");
    // Slots are handed out in the order of showing, from 0 upwards.
    EXPECT_EQ(a->Slot(), 0);
    EXPECT_EQ(b->Slot(), 1);
    EXPECT_EQ(c->Slot(), 2);
    EXPECT_EQ(a->geometry(), QRect(854, 648, 170, 120));
    EXPECT_EQ(b->geometry(), QRect(854, 528, 170, 120));
    EXPECT_EQ(c->geometry(), QRect(854, 408, 170, 120));
    EXPECT_TRUE(a->isVisible() && b->isVisible() && c->isVisible());

    // The middle one is clicked away: it leaves the stack at once.
    b->OnButtonUp(Qt::LeftButton, QPoint(20, 60));
    EXPECT_FALSE(b->isVisible());
    // The clicked item leaves the list at once, before its widget is destroyed.
    EXPECT_EQ(list.Items(), (std::vector<CTrayWndItem*>{a, c}));
    EXPECT_EQ(clicked, QStringList{"b\n\n로그인 하셨습니다"});

    CTrayNoticeItem* d = Notice("d");
    // d takes the lowest free slot, 1; e then gets 3, since 0, 1 and 2 are taken.
    EXPECT_EQ(d->Slot(), 1);
    EXPECT_EQ(d->geometry(), QRect(854, 528, 170, 120));
    EXPECT_EQ(Notice("e")->Slot(), 3);

    // Each Show reports kPlaced; the click reports kRemoved for slot 1 before d reuses it.
    const std::vector<std::pair<int, int>> expected = {
        {0, CTrayWndList::kPlaced},  {1, CTrayWndList::kPlaced}, {2, CTrayWndList::kPlaced},
        {1, CTrayWndList::kRemoved}, {1, CTrayWndList::kPlaced}, {3, CTrayWndList::kPlaced}};
    EXPECT_EQ(list.states, expected);
}

TEST_F(PopupWindowTest, A600PixelWorkAreaHoldsFiveRowsThenASecondColumn) {
    workArea = QRect(0, 0, 800, 600);
    std::vector<CTrayNoticeItem*> items;
    for (int i = 0; i < 7; ++i)
        items.push_back(Notice(QString::number(i)));
    EXPECT_EQ(items[0]->geometry(), QRect(630, 480, 170, 120));
    // 600 / 120 gives 5 rows: item 4 reaches y 0, item 5 starts a column 170 further left, at 630
    // - 170 = 460.
    EXPECT_EQ(items[4]->geometry(), QRect(630, 0, 170, 120));
    EXPECT_EQ(items[5]->geometry(), QRect(460, 480, 170, 120));
    EXPECT_EQ(items[6]->geometry(), QRect(460, 360, 170, 120));
}

TEST_F(PopupWindowTest, RunsItsPhasesOnTheClockAndIsDestroyedAtTheEnd) {
    CTrayNoticeItem* item = Notice("x");
    EXPECT_EQ(item->Animation()->Alpha(), 2);  // 1 percent
    ShowFully(*item);
    EXPECT_EQ(item->Animation()->Alpha(), 255);
    EXPECT_EQ(list.states.back(), std::make_pair(0, int(CTrayWndList::kFullyShown)));

    // Hovered, it stays however long; left, it goes.
    item->SetHovered(true);
    // A minute, well past the 5000 ms a shown pop-up stays.
    clock.now += 60000;
    item->OnStep();
    EXPECT_EQ(item->Animation()->CurrentPhase(), PopupAnimation::kShown);
    item->SetHovered(false);
    clock.now += 7;
    item->OnStep();
    EXPECT_EQ(item->Animation()->CurrentPhase(), PopupAnimation::kDisappearing);

    QPointer<CTrayWndItem> watched(item);
    // The QPointer goes null once the item is deleted, so the loop stops before stepping a
    // destroyed item.
    for (int i = 0; i < 200 && !watched.isNull() && watched->isVisible(); ++i) {
        clock.now += 7;
        item->OnStep();
    }
    // The slot is freed once the item runs out, before its widget is deleted.
    EXPECT_TRUE(list.Items().empty()) << "its slot is free once it has run out";
    EXPECT_TRUE(WaitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(list.LiveCount(), 0);
}

TEST_F(PopupWindowTest, ClicksRunTheActionExceptOnTheCloseBox) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPoint at;  // from the top-right corner when x is negative
        bool action;
        bool secondAction;
    };
    // Only a left click outside the close box runs the action and opens the link; a right click
    // runs the second action only outside the close box's column.
    const Case cases[] = {
        {"left in the middle", Qt::LeftButton, {40, 60}, true, false},
        {"left on the close box", Qt::LeftButton, {-5, 5}, false, false},
        {"left below the close box", Qt::LeftButton, {-5, 80}, true, false},
        {"right in the middle", Qt::RightButton, {40, 60}, false, true},
        {"right on the close box", Qt::RightButton, {-5, 5}, false, false},
        {"right in the close box's column", Qt::RightButton, {-5, 80}, false, false},
    };
    for (const Case& c : cases) {
        clicked.clear();
        rightClicked.clear();
        opened.clear();
        CTrayNoticeItem* item = Notice("메일이 도착했습니다.\n\nfriend", "https://mail.test/inbox");
        ASSERT_FALSE(item->CloseBox().isEmpty());
        // A negative x counts from the right edge: with a width of 170, -5 becomes 165.
        const QPoint at = c.at.x() < 0 ? QPoint(item->width() + c.at.x(), c.at.y()) : c.at;
        item->OnButtonUp(c.button, at);
        EXPECT_EQ(!clicked.isEmpty(), c.action) << c.name;
        EXPECT_EQ(!rightClicked.isEmpty(), c.secondAction) << c.name;
        EXPECT_EQ(opened, c.action ? QStringList{"https://mail.test/inbox"} : QStringList())
            << c.name;
        EXPECT_FALSE(item->isVisible()) << c.name << ": any click closes it";
        EXPECT_TRUE(list.Items().empty()) << c.name;
        // Later clicks do nothing.
        item->OnButtonUp(Qt::LeftButton, QPoint(40, 60));
        EXPECT_LE(clicked.size(), 1) << c.name;
    }
}

TEST_F(PopupWindowTest, TheListDestroysWhatIsStillShown) {
    // A list of its own, so its destruction leaves the fixture's list untouched.
    auto own = std::make_unique<CTrayWndList>();
    own->SetWorkArea([] { return QRect(0, 0, 800, 600); });
    QPointer<CTrayWndItem> first =
        own->Show(std::make_unique<CTrayNoticeItem>(std::make_unique<PopupItem>("a"), clock));
    QPointer<CTrayWndItem> second =
        own->Show(std::make_unique<CTrayNoticeItem>(std::make_unique<PopupItem>("b"), clock));
    // Once clicked, the item is off the list but still exists; destroying the list must delete it
    // as well.
    second->OnButtonUp(Qt::LeftButton, QPoint(10, 60));  // clicked: running out, unlisted
    own.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

}  // namespace
}  // namespace quillon
