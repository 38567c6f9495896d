#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/ServiceConfig.h"
#include "app/SettingsStore.h"
#include "net/SOCK_NS.h"
#include "net/WireText.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::DevServerProcess;
using quillon::test::RecordingOwner;

namespace {

// The devserver, and a settings file that points the program at it.
struct Service {
    Service() {
        EXPECT_TRUE(server.start());
        settings = std::make_unique<SettingsStore>(dir.filePath("quillon_unicode.ini"),
                                                   dir.filePath("user.json"));
        settings->CreateIniFile();
        settings->SetString("CONFIG", "NS_HOST", "127.0.0.1");
        settings->SetInt("CONFIG", "NS_PORT", server.dispatchPort());
        settings->SetString("CONFIG", "NEXUS_URL", server.nexusUrl());
        settings->SetString("CONFIG", "CA_FILE", server.caFile());
    }
    DevServerProcess server;
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
};

struct Client {
    explicit Client(const Service& service) {
        owner.answer = [](const UserEvent& e) {
            return e.code() == EV("STAT") ? QVariant(QStringLiteral("BSY")) : QVariant();
        };
        ConfigureSession(ns, ServiceConfig::Read(*service.settings));
    }
    RecordingOwner owner;
    SOCK_NS ns{&owner};
};

}  // namespace

TEST(SignInEndToEndTest, DemoAccountReachesListCompleteAndFirstStatus) {
    Service service;
    Client client(service);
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
    Service service;
    Client client(service);
    ASSERT_TRUE(client.ns.Connect("demo@quillon.test", "not the password"));
    ASSERT_TRUE(client.owner.waitFor(SOCK_NS::kAuthFailed, 30000));
    EXPECT_EQ(client.owner.count(SOCK_NS::kSignedIn), 0);
}

TEST(SignInEndToEndTest, UntrustedServiceCertificateGivesNoTicket) {
    Service service;
    service.settings->SetString("CONFIG", "CA_FILE", "");
    Client client(service);
    ASSERT_TRUE(client.ns.Connect("demo@quillon.test", "demo"));
    ASSERT_TRUE(client.owner.waitFor(SOCK_NS::kAuthFailed, 30000));
}
