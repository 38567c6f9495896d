#pragma once

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>

#include "app/ProgramVersion.h"
#include "app/gui/CSignInForm.h"
#include "app/gui/DialogSeam.h"
#include "contacts/ContactModel.h"
#include "contacts/ContactPlacement.h"
#include "contacts/gui/CContactTree.h"
#include "mainframe/CMainFrame.h"
#include "platform/ForegroundWindow.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"
#include "tests/conv/SignedInClient.h"
#include "tests/net/PresencePrint.h"
#include "tests/support/LocalService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {

inline const QString kStranger = QStringLiteral("new@quillon.test");

// The three accounts that know each other, and one that nobody lists yet.
inline QByteArray AccountsWithStranger() {
    QJsonObject all = QJsonDocument::fromJson(Accounts()).object();
    QJsonArray accounts = all["accounts"].toArray();
    accounts.append(QJsonObject{{"account", kStranger},
                                {"password", "new"},
                                {"friendlyName", "새 친구"},
                                {"groups", QJsonArray{QJsonObject{{"id", 0}, {"name", "기타"}}}}});
    all["accounts"] = accounts;
    return QJsonDocument(all).toJson();
}

// A foreground window the test sets by hand.
class FakeForeground final : public ForegroundWindowQuery {
  public:
    std::optional<ForegroundWindowInfo> Active() override { return active; }
    std::optional<QSize> ScreenSize() override { return QSize(1920, 1080); }
    std::optional<ForegroundWindowInfo> active;
};

// The main window against the devserver with three accounts that know each
// other; every message box is answered and recorded.
class MainFrameTest : public ::testing::Test {
  protected:
    MainFrameTest() : service(AccountsWithStranger()) {
        EXPECT_TRUE(service.started);
        Settings().Set(Key::kAgreement, ProgramVersion());
        Settings().Set(Key::kFilePath, service.dir.path());
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            questions << request.text;
            return QMessageBox::No;
        });
    }
    ~MainFrameTest() override {
        frame.reset();
        SetMessageBoxAnswerer({});
    }

    CMainFrame& Frame() {
        if (!frame) {
            CMainFrame::Options options;
            options.clock = &clock;
            auto fg = std::make_unique<FakeForeground>();
            foreground = fg.get();
            options.foreground = std::move(fg);
            options.hasArguments = hasArguments;
            options.idleSource = idleSource;
            frame = std::make_unique<CMainFrame>(std::move(options));
            frame->resize(240, 420);
            frame->show();
        }
        return *frame;
    }

    // Types into the form and presses its sign-in button, as a user does.
    void TypeAndSignIn(const QString& account, const QString& password) {
        CSignInForm& form = Frame().SignInForm();
        form.findChild<QLineEdit*>("account")->setText(account);
        form.findChild<QLineEdit*>("password")->setText(password);
        form.findChild<QPushButton*>("signIn")->click();
    }
    bool SignIn(const QString& account = kDemo) {
        TypeAndSignIn(account, account.section('@', 0, 0));
        return WaitUntil(
            [&] {
                return frame->State() == CMainFrame::kSignedIn && frame->Tree().isVisible() &&
                       frame->OwnStatus() == Presence::kOnline;
            },
            30000);
    }
    // The contact's item under `parent`, or null.
    CTreeItem* Item(const QString& account, const QString& parent) {
        return Frame().Tree().Find(ContactItemKey(account, parent));
    }

    LocalService service;
    ManualClock clock;
    FakeForeground* foreground = nullptr;
    bool hasArguments = true;
    // Where automatic away reads idle time; empty: the program's own library.
    decltype(CMainFrame::Options::idleSource) idleSource;
    QStringList questions;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace quillon::test
