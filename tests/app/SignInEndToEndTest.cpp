/*
 * Signs in end to end against a LocalService started inside each test, through a SOCK_NS
 * configured from the installed settings. The RecordingOwner records the events the connection
 * reports, and each test waits on them with timeouts. The tests cover a full sign-in up to list
 * completion and the first status, a wrong password, and a CA_FILE setting emptied before
 * connecting.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/ServiceConfig.h"
#include "net/SOCK_NS.h"
#include "net/WireText.h"
#include "settings/SettingsStore.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::LocalService;
using quillon::test::RecordingOwner;

namespace {

// The owner answers a "STAT" query with "BSY", which is why the first CHG event must carry "BSY".
// The owner is declared before ns, so it exists when ns takes its address.
struct Client {
    Client() {
        owner.answer = [](const UserEvent& e) {
            return e.code() == EV("STAT") ? QVariant(QStringLiteral("BSY")) : QVariant();
        };
        // The configuration is read from Settings() when the Client is made, so a setting changed
        // before that point takes effect.
        ConfigureSession(ns, ServiceConfig::Read(Settings()));
    }
    RecordingOwner owner;
    SOCK_NS ns{&owner};
};

}  // namespace

TEST(SignInEndToEndTest, DemoAccountReachesListCompleteAndFirstStatus) {
    LocalService service;
    ASSERT_TRUE(service.started);
    Client client;
    ASSERT_TRUE(client.ns.Connect("demo@quillon.test", "demo"));
    ASSERT_TRUE(client.owner.waitFor(SOCK_NS::kListComplete, 30000));
    ASSERT_TRUE(client.owner.waitFor(EV("CHG"), 10000));

    EXPECT_EQ(client.owner.find(EV("CHG"))->text(), "BSY");
    EXPECT_EQ(DecodeSpaces(client.owner.find(SOCK_NS::kSignedIn)->text()),
              QStringLiteral("데모 사용자"));
    EXPECT_GE(client.owner.count(EV("LSG")), 1);
    EXPECT_GE(client.owner.count(EV("LST")), 1);
    EXPECT_EQ(client.owner.count(SOCK_NS::kConnectionLost), 0);
    EXPECT_EQ(client.owner.count(SOCK_NS::kAuthFailed), 0);
}

TEST(SignInEndToEndTest, WrongPasswordFailsAuthentication) {
    LocalService service;
    ASSERT_TRUE(service.started);
    Client client;
    ASSERT_TRUE(client.ns.Connect("demo@quillon.test", "not the password"));
    ASSERT_TRUE(client.owner.waitFor(SOCK_NS::kAuthFailed, 30000));
    EXPECT_EQ(client.owner.count(SOCK_NS::kSignedIn), 0);
}

TEST(SignInEndToEndTest, UntrustedServiceCertificateGivesNoTicket) {
    LocalService service;
    ASSERT_TRUE(service.started);
    // This is set before the Client reads its configuration; with CA_FILE empty the test expects
    // kAuthFailed in place of a sign-in.
    Settings().SetString("CONFIG", "CA_FILE", "");
    Client client;
    ASSERT_TRUE(client.ns.Connect("demo@quillon.test", "demo"));
    ASSERT_TRUE(client.owner.waitFor(SOCK_NS::kAuthFailed, 30000));
}
