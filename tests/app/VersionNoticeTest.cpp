/*
 * Drives the main window through its version check against the test service, whose HTTPS port also
 * serves the update path once VERSION_HOST points there. The fixture swaps the shell opener for a
 * recorder, so a click on a notice adds to opened instead of launching anything. SignInAndCheck
 * signs in, waits for the check to finish and pumps events. VersionNotices picks out the notices
 * of class CVer. The tests cover: no check without a host, no notice for the running version, a
 * newer version's notice and its click, replies sent straight to the frame as events, and the
 * About dialog's text.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>

#include "app/CVer.h"
#include "app/VersionCheck.h"
#include "app/gui/CAboutDlg.h"
#include "mainframe/CHeaderPanel.h"
#include "mainframe/CNoticeView.h"
#include "mainframe/CommandIds.h"
#include "platform/ShellOpen.h"
#include "resources/Art.h"
#include "tests/mainframe/MainFrameFixture.h"
#include "tests/support/TraceCapture.h"

namespace quillon::test {
namespace {

// A click as the mouse gives it: press and release at the middle.
void Click(QWidget* widget) {
    // The centre of the widget's own rect, in local coordinates; the global point is mapped from
    // the same spot so both positions in each event agree.
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &press);
    // The release reports NoButton as the buttons still held, because the left button is up after
    // it; the press reports it held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(widget, &release);
}

// The main window against the devserver, whose HTTPS port also serves the
// update path when VERSION_HOST points there.
class VersionNoticeTest : public MainFrameTest {
  protected:
    VersionNoticeTest() {
        // Every target the program asks the shell to open is recorded instead of opened; the
        // destructor installs an empty opener so later tests don't call into this destroyed
        // fixture.
        SetShellOpener([this](const QString& target) { opened << target; });
    }
    ~VersionNoticeTest() override { SetShellOpener({}); }

    void UseUpdatePath() {
        Settings().SetString("CONFIG", "VERSION_HOST",
                             QString("https://127.0.0.1:%1").arg(service.server.httpsPort()));
    }
    // Signs in and waits for the version check to end and its reply to be handled.
    bool SignInAndCheck() {
        if (!SignIn())
            return false;
        const VersionCheck* check = Frame().Versions();
        // Null when no update host is set, as NoCheckUnlessAnUpdateHostIsSet shows, so there is
        // nothing to wait for.
        if (!check)
            return false;
        // Polls for up to 30000 ms for the check to report it has finished.
        const bool ended = WaitUntil([&] { return check->Finished(); }, 30000);
        // Events are pumped twice after the check ends, so work that handling the reply posts also
        // runs before the caller looks at the notices.
        ProcessEvents();
        ProcessEvents();
        return ended;
    }
    std::vector<CNoticeView*> VersionNotices() {
        std::vector<CNoticeView*> found;
        // Only notices whose class name is CVer count; other notices in the frame are skipped.
        for (CNoticeView* view : Frame().Notices())
            if (view->Notice().ClassName() == "CVer")
                found.push_back(view);
        return found;
    }

    // Each target passed to the shell opener, in call order.
    QStringList opened;
};

TEST_F(VersionNoticeTest, NoCheckUnlessAnUpdateHostIsSet) {
    ASSERT_TRUE(SignIn());
    // Without VERSION_HOST no check object exists at all after sign-in.
    EXPECT_EQ(Frame().Versions(), nullptr);
    ProcessEvents();
    EXPECT_TRUE(VersionNotices().empty());
}

TEST_F(VersionNoticeTest, TheRunningVersionAnnouncedGivesNoNotice) {
    UseUpdatePath();
    TraceCapture trace;
    ASSERT_TRUE(SignInAndCheck());
    // The reply came and was read.
    EXPECT_FALSE(trace.lines.filter("VER " + ProgramVersion()).isEmpty());
    EXPECT_TRUE(VersionNotices().empty());
}

TEST_F(VersionNoticeTest, ANewerVersionShowsTheNoticeAndAClickOpensItsPage) {
    UseUpdatePath();
    ASSERT_TRUE(service.server.sendControl("announce-version 9.9.9.9"));
    ASSERT_TRUE(SignInAndCheck());
    ASSERT_TRUE(WaitUntil([&] { return VersionNotices().size() == 1; }));
    CNoticeView* view = VersionNotices().front();
    EXPECT_EQ(view->Notice().Text(), "신규버젼 : 9.9.9.9");
    EXPECT_EQ(view->Notice().Icon(), ArtId::kNewVersion);
    EXPECT_TRUE(view->isVisible());
    // Between the header and the tree.
    EXPECT_GE(view->y(), Frame().Header().geometry().bottom());
    EXPECT_LE(view->geometry().bottom(), Frame().Tree().y());
    // Saves a screenshot of the frame for inspection; nothing asserts on it.
    QDir().mkpath("/tmp/shots-L2");
    Frame().grab().save("/tmp/shots-L2/version-notice.png");

    Click(view);
    // The download page for the announced version on the same server, so the click opens exactly
    // one address, built from the reply.
    const QString page =
        QString("https://127.0.0.1:%1/download/quillon-9.9.9.9").arg(service.server.httpsPort());
    EXPECT_EQ(opened, QStringList{page});
    // A click also removes the notice; opened is checked again afterwards to show the removal
    // opened nothing more.
    EXPECT_TRUE(WaitUntil([&] { return VersionNotices().empty(); }));
    EXPECT_EQ(opened.size(), 1);

    // Signing out ends the check with the session.
    Frame().OnCommand(Cmd::kSignOut);
    EXPECT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }));
    ProcessEvents();
    // Once the signed-out state is reached and events have run, Versions() is null again.
    EXPECT_EQ(Frame().Versions(), nullptr);
}

TEST_F(VersionNoticeTest, RepliesTheMainWindowReads) {
    ASSERT_TRUE(SignIn());
    struct Case {
        const char* name;
        QString reply;
        bool notice;
    };
    const Case cases[] = {
        {"same version", "VER " + ProgramVersion() + " http://up.example/", false},
        {"other version", "VER 0.0.0.1 http://up.example/", true},
        {"garbage", "<html>502 Bad Gateway</html>", false},
        {"no address", "VER 9.9.9.9", false},
    };
    for (const Case& c : cases) {
        // Replies go straight to the frame as VersionCheck::kReply events, with no network, so
        // only the frame's reading of them is tested.
        SendUserEvent(&Frame(), VersionCheck::kReply, c.reply);
        ProcessEvents();
        EXPECT_EQ(VersionNotices().size(), c.notice ? 1u : 0u) << c.name;
        for (CNoticeView* view : VersionNotices())
            PostUserEvent(&Frame(), CVer::kRemoveNotice,
                          QVariant::fromValue(static_cast<CMsgWnd*>(&view->Notice())));
        ProcessEvents();
    }
    // Signed out, a late reply shows nothing.
    Frame().OnCommand(Cmd::kSignOut);
    ASSERT_TRUE(WaitUntil([&] { return Frame().State() == CMainFrame::kSignedOut; }));
    SendUserEvent(&Frame(), VersionCheck::kReply, QString("VER 9.9.9.9 http://up.example/"));
    ProcessEvents();
    EXPECT_TRUE(VersionNotices().empty());
}

TEST_F(VersionNoticeTest, AboutShowsTheProgramVersion) {
    QStringList texts;
    QString title;
    // Stands in for running the dialog modally: it records the title and every non-empty label,
    // then accepts at once, so OnCommand returns without blocking.
    SetDialogRunner([&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<CAboutDlg*>(&dialog), nullptr);
        title = dialog.windowTitle();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        return int(QDialog::Accepted);
    });
    Frame().OnCommand(Cmd::kAbout);
    // Restores the default runner for later tests.
    SetDialogRunner({});
    EXPECT_EQ(title, "About");
    EXPECT_EQ(texts, (QStringList{"quillon Version 1.0", "프로그램 버젼 : " + ProgramVersion()}));
    // "%d.%d.%d.%d"
    EXPECT_TRUE(
        QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(ProgramVersion()).hasMatch());
}

}  // namespace
}  // namespace quillon::test
