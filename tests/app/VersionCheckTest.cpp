/*
 * Tests the update check from reply parsing to a full HTTPS round trip. Parsing and address
 * building are table tests, each row naming itself when it fails. StartConfigured is checked
 * against the host setting, then real checks run against a local devserver whose announced version
 * is switched by control commands between checks. Failed checks must post no reply and leave
 * exactly one trace line. Destroying a check that is still waiting must end it with neither a
 * reply nor a failure line.
 */
#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/ProgramVersion.h"
#include "app/VersionCheck.h"
#include "settings/SettingsStore.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TraceCapture.h"

namespace quillon::test {
namespace {

// Short alias for the event the check posts to its owner with the reply text; the tests count and
// find it by this code.
constexpr EventCode kReply = VersionCheck::kReply;

TEST(VersionReplyTest, NoticeOnlyForAWellFormedReplyNamingAnotherVersion) {
    const QString running = QStringLiteral("1.2.3.4");
    struct Case {
        const char* name;
        QString reply;
        std::optional<VersionAnnouncement> expected;
    };
    const Case cases[] = {
        {"same version", "VER 1.2.3.4 http://up.example/get", std::nullopt},
        {"same version with CRLF", "VER 1.2.3.4 http://up.example/get\r\n", std::nullopt},
        {"newer", "VER 1.2.3.5 http://up.example/get",
         VersionAnnouncement{"1.2.3.5", "http://up.example/get"}},
        {"older", "VER 1.0.0.0 https://up.example/q?v=1",
         VersionAnnouncement{"1.0.0.0", "https://up.example/q?v=1"}},
        {"words split by CR, LF and runs of spaces", "VER\r\n2.0.0.0  \n https://up.example/\r\n",
         VersionAnnouncement{"2.0.0.0", "https://up.example/"}},
        {"more words after the address", "VER 2.0.0.0 http://up.example/ extra",
         VersionAnnouncement{"2.0.0.0", "http://up.example/"}},
        {"empty", "", std::nullopt},
        {"blank", " \r\n ", std::nullopt},
        {"not VER", "HELLO 2.0.0.0 http://up.example/", std::nullopt},
        {"lower-case ver", "ver 2.0.0.0 http://up.example/", std::nullopt},
        {"VER alone", "VER", std::nullopt},
        {"no address", "VER 2.0.0.0", std::nullopt},
        {"an HTML error page", "<html><body>VER 2.0.0.0 http://up.example/</body></html>",
         std::nullopt},
        {"tab is no separator", "VER\t2.0.0.0 http://up.example/", std::nullopt},
        {"a local file to open", "VER 2.0.0.0 file:///etc/passwd", std::nullopt},
        {"a program's scheme to open", "VER 2.0.0.0 javascript:alert(1)", std::nullopt},
        {"an address without a host", "VER 2.0.0.0 http:///x", std::nullopt},
        {"a version with markup", "VER <b>2</b> http://up.example/", std::nullopt},
        {"a version of 65 characters", "VER " + QString(65, '9') + " http://up.example/",
         std::nullopt},
    };
    // The case name is streamed so a failing row can be told apart from the others in the table.
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionReply(c.reply, running), c.expected) << c.name;
}

TEST(VersionReplyTest, CheckAddressFromTheHostSetting) {
    const QString path = "/Ver/index.php?name=quillon&lang=unicode&ver=1.2.3.4";
    struct Case {
        QString host;
        QString expected;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"update.example", "http://update.example" + path},
        {" update.example ", "http://update.example" + path},
        {"127.0.0.1:8080", "http://127.0.0.1:8080" + path},
        {"localhost:8080", "http://localhost:8080" + path},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443" + path},
        {"HTTP://update.example/", "http://update.example" + path},
        {"update.example/other/path", ""},
        {"update.example?x=1", ""},
        {"update.example#top", ""},
        {"user:secret@update.example", ""},
        {"ftp://update.example", ""},
        {"file:///tmp", ""},
        {"update example", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionCheckUrl(c.host, "1.2.3.4"), c.expected) << qPrintable(c.host);
    // The version goes into the query encoded.
    EXPECT_TRUE(VersionCheckUrl("h", "1 &x").endsWith("ver=1%20%26x"));
}

// StartConfigured returns null for the default, blank and unusable hosts, and the unusable one is
// also traced as a failure.
TEST(VersionReplyTest, NoRequestUnlessAnUpdateHostIsSet) {
    QTemporaryDir dir;
    // Both settings files live in a temporary directory, so the first call sees the settings as
    // freshly created and nothing outside the test is touched.
    SettingsStore settings(dir.filePath("quillon_unicode.ini"), dir.filePath("user.json"));
    settings.CreateIniFile();
    RecordingOwner owner;
    TraceCapture trace;

    EXPECT_EQ(VersionCheck::StartConfigured(&owner, settings), nullptr) << "default";
    settings.SetString("CONFIG", "VERSION_HOST", "  ");
    EXPECT_EQ(VersionCheck::StartConfigured(&owner, settings), nullptr) << "blank";
    // A host the check cannot use is a failed check, said in the trace.
    settings.SetString("CONFIG", "VERSION_HOST", "update.example/path");
    EXPECT_EQ(VersionCheck::StartConfigured(&owner, settings), nullptr);
    // Either form of the line is accepted, whether or not the trace keeps the trailing newline.
    EXPECT_TRUE(trace.lines.contains("Version check fail\n") ||
                trace.lines.contains("Version check fail"));

    // A configured host gets a check (of a port nobody listens on).
    settings.SetString("CONFIG", "VERSION_HOST", QString("127.0.0.1:%1").arg(FreePort()));
    // FreePort gives a port nobody listens on, so a check object exists and its address can be
    // read even though the request will fail.
    auto check = VersionCheck::StartConfigured(&owner, settings);
    ASSERT_NE(check, nullptr);
    // The address carries the running program's version, not the one used in the table tests.
    EXPECT_TRUE(check->Url().endsWith("ver=" + ProgramVersion()));
}

// The check against the devserver's update path over HTTPS.
class VersionCheckTest : public ::testing::Test {
  protected:
    // Every fixture test needs the devserver, so a failed start stops the test here.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Built through VersionCheckUrl against the HTTPS port, so the end-to-end tests use the same
    // address form a configured host would.
    QString Url() const {
        return VersionCheckUrl(QString("https://127.0.0.1:%1").arg(server.httpsPort()),
                               ProgramVersion());
    }
    // Runs one check to its end; the reply text, or nothing.
    std::optional<QString> Check(const QString& url, const QString& caFile) {
        RecordingOwner owner;
        // Construction alone starts the request; the test only waits for Finished.
        VersionCheck check(&owner, url, caFile);
        if (!WaitUntil([&] { return check.Finished(); }, 30000))
            ADD_FAILURE() << "the check did not end";
        // The reply is posted to the owner, so it only arrives once the event loop runs after the
        // check ends.
        ProcessEvents();
        // A check may post at most one reply; more would mean a duplicate notice.
        EXPECT_LE(owner.count(kReply), 1);
        if (const auto* reply = owner.find(kReply)) {
            EXPECT_TRUE(reply->posted);
            return reply->text();
        }
        return std::nullopt;
    }

    DevServerProcess server;
};

TEST_F(VersionCheckTest, RepliesOfTheUpdatePathEndToEnd) {
    // By default the server announces the version asked with: no notice.
    const auto same = Check(Url(), server.caFile());
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->startsWith("VER " + ProgramVersion() + " https://127.0.0.1:"))
        << same->toStdString();
    EXPECT_EQ(ParseVersionReply(*same, ProgramVersion()), std::nullopt);

    ASSERT_TRUE(server.sendControl("announce-version 9.8.7.6"));
    const auto newer = Check(Url(), server.caFile());
    ASSERT_TRUE(newer.has_value());
    const auto notice = ParseVersionReply(*newer, ProgramVersion());
    ASSERT_TRUE(notice.has_value()) << newer->toStdString();
    EXPECT_EQ(notice->version, "9.8.7.6");
    EXPECT_EQ(notice->url,
              QString("https://127.0.0.1:%1/download/quillon-9.8.7.6").arg(server.httpsPort()));

    // Back to the version asked with.
    ASSERT_TRUE(server.sendControl("announce-version"));
    // value_or("") makes a missing reply parse to no notice as well, instead of throwing.
    EXPECT_EQ(ParseVersionReply(Check(Url(), server.caFile()).value_or(""), ProgramVersion()),
              std::nullopt);
    // The control command refuses a version containing markup.
    EXPECT_FALSE(server.sendControl("announce-version <b>"));
}

// Each failure posts no reply and writes exactly one trace line. A fresh TraceCapture per case
// keeps one case's lines out of the next count.
TEST_F(VersionCheckTest, FailuresOnlyTrace) {
    struct Case {
        const char* name;
        QString url;
        QString caFile;
    };
    const Case cases[] = {
        // Certificate verification stays on: the devserver's own certificate is
        // trusted only through CA_FILE.
        {"untrusted certificate", Url(), ""},
        {"nobody listening", QString("http://127.0.0.1:%1/Ver/index.php").arg(FreePort()), ""},
        {"not the update path (404)",
         QString("https://127.0.0.1:%1/Ver/other.php").arg(server.httpsPort()), server.caFile()},
        {"plain http to the HTTPS port",
         QString("http://127.0.0.1:%1/Ver/index.php").arg(server.httpsPort()), ""},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        EXPECT_EQ(Check(c.url, c.caFile), std::nullopt) << c.name;
        EXPECT_EQ(trace.lines.filter("Version check fail").size(), 1) << c.name;
    }
}

TEST(VersionCheckEndTest, DestroyingTheCheckEndsAWaitingRequest) {
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    RecordingOwner owner;
    TraceCapture trace;
    {
        VersionCheck check(&owner,
                           QString("http://127.0.0.1:%1/Ver/index.php").arg(silent.serverPort()));
        // Waiting for the connection ensures the check is destroyed mid-request rather than before
        // it connects.
        ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }, 10000));
        EXPECT_FALSE(check.Finished());
    }  // cancels and joins: a request of up to 60 s must not hold this up
    // Flushes events so any reply posted during destruction would be seen by the count below.
    ProcessEvents();
    EXPECT_EQ(owner.count(kReply), 0);
    EXPECT_TRUE(trace.lines.filter("Version check fail").isEmpty());
}

}  // namespace
}  // namespace quillon::test
