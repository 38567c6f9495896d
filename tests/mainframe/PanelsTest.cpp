/*
 * Tests the header strip and notice rows on their own, outside the main frame. Each test builds a
 * CHeaderPanel or CNoticeView and gives it callbacks for command state, commands, menu-bar
 * visibility or shell opening. It then sends synthetic mouse events with sendEvent and compares
 * the menus, cut text and painted pixels against expectations. Helpers flatten a menu into text
 * and command pairs, with the command read from each action's data. Screenshots go to
 * /tmp/shots-D, and saving them must succeed.
 */
#include "mainframe/CHeaderPanel.h"
#include "mainframe/CNoticeView.h"
#include "net/CMsgMail.h"
#include "platform/ShellOpen.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <ostream>

using namespace quillon;
using namespace quillon::test;

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Creates the folder on each call; mkpath also succeeds when the folder already exists.
QString ShotPath(const QString& name) {
    QDir().mkpath(QStringLiteral("/tmp/shots-D"));
    return QStringLiteral("/tmp/shots-D/%1.png").arg(name);
}

struct Entry {
    QString text;  // empty: a separator
    int command;
};

// Separators become an empty text with command 0; any other action gives its text and the integer
// in its data.
std::vector<Entry> Entries(QMenu& menu) {
    std::vector<Entry> entries;
    for (QAction* action : menu.actions())
        entries.push_back(action->isSeparator() ? Entry{QString(), 0}
                                                : Entry{action->text(), action->data().toInt()});
    return entries;
}

// The first non-separator action whose data equals the command, or null when there is none.
QAction* ActionFor(QMenu& menu, int command) {
    for (QAction* action : menu.actions())
        if (!action->isSeparator() && action->data().toInt() == command)
            return action;
    return nullptr;
}

void ExpectEntries(QMenu& menu, const std::vector<Entry>& expected) {
    const std::vector<Entry> actual = Entries(menu);
    // Sizes are asserted first so the loop below stays in range. The ASSERT returns only from this
    // helper, not from the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].text, expected[i].text) << "entry " << i;
        EXPECT_EQ(actual[i].command, expected[i].command) << "entry " << i;
    }
}

// Sends the event synchronously to the widget's centre, with the button as both the trigger and
// the held button, so the handlers have run by the time this returns.
void SendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button) {
    const QPointF local(widget.width() / 2.0, widget.height() / 2.0);
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(HeaderPanelTest, LineIsNameAndStatusLabelCutWhenTooNarrow) {
    struct Case {
        Presence status;
        const char* line;
    };
    // Online and offline show the name alone; the other statuses add their label in parentheses.
    const Case cases[] = {
        {Presence::kOnline, "홍길동"},          {Presence::kBusy, "홍길동(다른 용무 중)"},
        {Presence::kAway, "홍길동(자리 비움)"}, {Presence::kHidden, "홍길동(오프라인으로 표시)"},
        {Presence::kOffline, "홍길동"},
    };
    CHeaderPanel panel;
    panel.SetName(QStringLiteral("홍길동"));
    panel.resize(400, 30);
    panel.show();
    // The panel keeps its fixed height even though it was resized to 30.
    EXPECT_EQ(panel.height(), CHeaderPanel::kHeight);
    for (const Case& c : cases) {
        panel.SetStatus(c.status);
        EXPECT_EQ(panel.Line(), c.line) << PresenceToWire(c.status).data();
        EXPECT_EQ(panel.DisplayedLine(), c.line) << PresenceToWire(c.status).data();
    }

    panel.SetStatus(Presence::kBusy);
    // At 110 pixels the busy line no longer fits, so it is cut to a prefix that ends in "...".
    panel.resize(110, CHeaderPanel::kHeight);
    const QString shown = panel.DisplayedLine();
    EXPECT_NE(shown, panel.Line());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("홍"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    // The icon's 16 pixels and the margins leave the rest to the text.
    EXPECT_LE(QFontMetrics(panel.font()).horizontalAdvance(shown), 110 - 16);
    EXPECT_TRUE(panel.font().bold());
    EXPECT_EQ(panel.font().pointSize(), 9);
    EXPECT_EQ(panel.font().family(), PanelFontFamily());
}

TEST(HeaderPanelTest, BackgroundGrowsFromTheMiddleRowToBothEdges) {
    // For heights 24, 23 and 20, with the middle row at height/2 (11 for 23), the red channel
    // never rises from row 0 to the middle and never falls after it. The colour is 0xE6E6E6 at the
    // middle and 0xF2F2F2 at both edges.
    for (const int height : {24, 23, 20}) {
        SCOPED_TRACE(height);
        const int middle = height / 2;
        EXPECT_EQ(CHeaderPanel::RowColor(middle, height), QColor(0xE6E6E6));
        EXPECT_EQ(CHeaderPanel::RowColor(0, height), QColor(0xF2F2F2));
        EXPECT_EQ(CHeaderPanel::RowColor(height - 1, height), QColor(0xF2F2F2));
        for (int row = 1; row < height; ++row) {
            const int here = CHeaderPanel::RowColor(row, height).red();
            const int above = CHeaderPanel::RowColor(row - 1, height).red();
            if (row <= middle)
                EXPECT_LE(here, above) << row;
            else
                EXPECT_GE(here, above) << row;
        }
    }

    // What is painted: the right edge of the strip, where no text reaches.
    CHeaderPanel panel;
    panel.SetName(QStringLiteral("메아리 봇 (긴 대화명은 잘려서 보입니다)"));
    panel.SetStatus(Presence::kAway);
    panel.resize(200, CHeaderPanel::kHeight);
    const QImage image = panel.grab().toImage();
    ASSERT_TRUE(image.save(ShotPath("header-200")));
    // The rightmost column is sampled because the cut text never reaches it, so it shows the
    // background alone.
    const int x = image.width() - 1;
    EXPECT_EQ(QColor(image.pixel(x, 0)), QColor(0xF2F2F2));
    EXPECT_EQ(QColor(image.pixel(x, CHeaderPanel::kHeight / 2)), QColor(0xE6E6E6));
    EXPECT_EQ(QColor(image.pixel(x, CHeaderPanel::kHeight - 1)), QColor(0xF2F2F2));
    panel.resize(400, CHeaderPanel::kHeight);
    ASSERT_TRUE(panel.grab().save(ShotPath("header-400")));
}

TEST(HeaderPanelTest, StatusMenuHasEveryStatusAndSendsItsCommand) {
    CHeaderPanel panel;
    panel.SetStatus(Presence::kBeRightBack);
    std::vector<int> updated;
    std::vector<int> commands;
    // Called once per command entry, in menu order, while the menu is built. The order checked
    // below shows that separators are skipped. Disabling inside it shows that BuildStatusMenu
    // keeps the state the updater sets.
    panel.SetStateUpdater([&](int command, QAction& action) {
        updated.push_back(command);
        if (command == 32826)
            action.setEnabled(false);
    });
    panel.SetCommandHandler([&](int command) { commands.push_back(command); });

    auto menu = panel.BuildStatusMenu();
    ExpectEntries(*menu, {{"온라인(&O)", 32814},
                          {"다른 용무 중(&B)", 32815},
                          {"곧 돌아오겠음(&E)", 32816},
                          {"자리비움(&A)", 32817},
                          {"통화중(&P)", 32818},
                          {"식사중(&L)", 32819},
                          {"오프라인으로 표시(&F)", 32820},
                          {"", 0},
                          {"대화명 변경(&C)", 32778},
                          {"", 0},
                          {"메뉴 감추기", 32826}});
    EXPECT_EQ(updated,
              std::vector<int>({32814, 32815, 32816, 32817, 32818, 32819, 32820, 32778, 32826}));
    // The checked mark follows the status set on the panel, and no other entry is checked.
    EXPECT_TRUE(ActionFor(*menu, 32816)->isChecked());
    EXPECT_FALSE(ActionFor(*menu, 32814)->isChecked());
    EXPECT_FALSE(ActionFor(*menu, 32826)->isEnabled());

    // Triggering an entry passes its command straight to the handler.
    ActionFor(*menu, 32817)->trigger();
    ActionFor(*menu, 32778)->trigger();
    EXPECT_EQ(commands, std::vector<int>({32817, 32778}));
}

TEST(HeaderPanelTest, RightClickMenuCarriesTheMainCommandsWhenTheMenuBarIsHidden) {
    CHeaderPanel panel;
    bool menuBarShown = true;
    // The query is asked on each BuildContextMenu call, so changing menuBarShown changes the next
    // menu.
    panel.SetMenuBarQuery([&] { return menuBarShown; });
    std::vector<int> commands;
    panel.SetCommandHandler([&](int command) { commands.push_back(command); });

    ExpectEntries(*panel.BuildContextMenu(), {{"메뉴 감추기", 32826}});

    menuBarShown = false;
    auto menu = panel.BuildContextMenu();
    ExpectEntries(*menu, {{"메뉴 감추기", 32826},
                          {"", 0},
                          {"전체 대화 로그 보기", 32830},
                          {"자동 자리 비움", 32832},
                          {"", 0},
                          {"로그아웃", 32772},
                          {"종료", 32801}});
    ActionFor(*menu, 32801)->trigger();
    EXPECT_EQ(commands, std::vector<int>({32801}));
}

TEST(HeaderPanelTest, LeftClickOpensTheStatusMenuUnderThePanel) {
    QWidget window;
    CHeaderPanel panel(&window);
    panel.setGeometry(0, 0, 200, CHeaderPanel::kHeight);
    window.resize(200, 300);
    window.show();

    QPoint opened(-1, -1);
    QStringList texts;
    // The check after the click relies on this timer having fired while the menu is open inside
    // the click's handling; closing the menu lets the click return.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = popup->pos();
            for (QAction* action : popup->actions())
                texts << action->text();
            popup->close();
        }
    });
    SendMouse(panel, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(panel, QEvent::MouseButtonRelease, Qt::LeftButton);
    // The menu opens 10 pixels in from the panel's left edge and one pixel below its bottom edge.
    EXPECT_EQ(opened, panel.mapToGlobal(QPoint(10, CHeaderPanel::kHeight + 1)));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front(), "온라인(&O)");
}

// A notice that counts what its window asks of it.
class CountingNotice final : public CMsgWnd {
  public:
    int icon = 0;
    QString text = QStringLiteral("새 소식");
    QList<NoticeMenuEntry> menu;
    int clicks = 0;
    int doubleClicks = 0;
    std::vector<int> commands;

    int Icon() const override { return icon; }
    QString Text() const override { return text; }
    QList<NoticeMenuEntry> ContextMenu() const override { return menu; }
    void OnClick() override { ++clicks; }
    void OnDoubleClick() override { ++doubleClicks; }
    void OnCommand(int command) override { commands.push_back(command); }
};

TEST(NoticeViewTest, ClicksAndMenuCommandsGoToTheNotice) {
    auto owned = std::make_unique<CountingNotice>();
    CountingNotice& notice = *owned;
    // A disabled label, a default entry that becomes a separator, and two enabled commands.
    notice.menu = {{"fan@x.test", 0, false}, {}, {"친구 등록", 32821, true}, {"차단", 32822, true}};
    CNoticeView view(std::move(owned));
    EXPECT_EQ(&view.Notice(), &notice);
    view.resize(200, 40);
    view.show();
    EXPECT_EQ(view.height(), CNoticeView::kHeight);

    // A double click is a press, a release, a double click and a release.
    SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton);
    // A right press counts as neither a click nor a double click.
    SendMouse(view, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(notice.clicks, 1);
    EXPECT_EQ(notice.doubleClicks, 1);

    auto menu = view.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    ExpectEntries(*menu, {{"fan@x.test", 0}, {"", 0}, {"친구 등록", 32821}, {"차단", 32822}});
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    menu->actions()[3]->trigger();
    EXPECT_EQ(notice.commands, std::vector<int>({32822}));

    notice.menu.clear();
    // With no entries, BuildContextMenu returns null instead of an empty menu.
    EXPECT_EQ(view.BuildContextMenu(), nullptr);
}

TEST(NoticeViewTest, TextIsCutToTheRoomLeftBesideTheIcon) {
    struct Case {
        int icon;
        int margin;
    };
    // The room for text is the width minus the margin: 5 pixels without an icon, 25 with the mail
    // icon.
    for (const Case c : {Case{0, 5}, Case{CMsgMail::kIcon, 25}}) {
        SCOPED_TRACE(c.icon);
        auto owned = std::make_unique<CountingNotice>();
        owned->icon = c.icon;
        owned->text =
            QStringLiteral("새로 도착한 메일이 아주 많이 있습니다 <someone@example.test>");
        CNoticeView view(std::move(owned));
        view.resize(400, CNoticeView::kHeight);
        EXPECT_EQ(view.DisplayedText(), view.Notice().Text());
        view.resize(120, CNoticeView::kHeight);
        const QString shown = view.DisplayedText();
        EXPECT_NE(shown, view.Notice().Text());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("새로")));
        // At a width of 120 with the mail icon, the cut text must fit in 95 pixels and still be
        // wider than 55, so the cut fills most of the room.
        EXPECT_LE(QFontMetrics(view.font()).horizontalAdvance(shown), 120 - c.margin);
        EXPECT_GT(QFontMetrics(view.font()).horizontalAdvance(shown), 120 - c.margin - 40);
        EXPECT_TRUE(view.grab().save(ShotPath(QStringLiteral("notice-%1").arg(c.icon))));
    }
}

TEST(NoticeViewTest, MailNoticeOpensItsPageOnDoubleClickOnly) {
    std::vector<QString> opened;
    // Records each target instead of opening it; reset at the end so that later tests do not call
    // into this frame's locals.
    SetShellOpener([&](const QString& target) { opened.push_back(target); });
    struct Case {
        QString url;
        std::vector<QString> opened;
    };
    const Case cases[] = {
        {QStringLiteral("https://mail.quillon.test/inbox"), {"https://mail.quillon.test/inbox"}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        opened.clear();
        CNoticeView view(
            std::make_unique<CMsgMail>(3, QStringLiteral("읽지 않은 메일 3 통"), c.url));
        view.resize(200, CNoticeView::kHeight);
        view.show();
        ASSERT_TRUE(view.grab().save(ShotPath("notice-mail")));
        SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton);
        SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton);
        // A single click opens nothing; only the double click opens the URL, and a mail notice
        // with an empty URL opens nothing at all.
        EXPECT_TRUE(opened.empty());
        SendMouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton);
        EXPECT_EQ(opened, c.opened);
    }
    SetShellOpener({});
}

}  // namespace
