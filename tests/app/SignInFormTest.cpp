/*
 * Drives the sign-in form and its dialogs through widgets found by object name, with no real user,
 * process start or modal loop. The fixture installs a store kept in a temporary folder and
 * replaces the Caps Lock query, the program starter, message boxes and dialog runs with its own
 * fields. Each test sets those fields before it acts, then checks the events the RecordingOwner
 * records, the visible controls, their geometry, and what lands in the settings. TearDown removes
 * every hook and puts the previous store back.
 */
#include "app/ProgramVersion.h"
#include "app/gui/CAgreementDlg.h"
#include "app/gui/CInputDlg.h"
#include "app/gui/CSignInForm.h"
#include "app/gui/DialogSeam.h"
#include "markup/gui/CRichView.h"
#include "settings/PasswordScramble.h"
#include "settings/SettingsStore.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <ostream>

using namespace quillon;
using namespace quillon::test;

// Lets gtest show QString values in failure messages as quoted text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The section name used with the raw GetString/GetInt calls; it is the same section as the LOGIN
// keys in SettingsKeys.h.
const QString kLogin = QStringLiteral("LOGIN");

// Where the screenshots go, for a person to look at.
QString ShotPath(const QString& name) {
    // The folder is made at every call; mkpath also succeeds when it is already there.
    QDir().mkpath(QStringLiteral("/tmp/shots-D"));
    return QStringLiteral("/tmp/shots-D/%1.png").arg(name);
}

// One program start the form asked for, recorded in place of starting a process.
struct StartedProgram {
    QString program;
    QStringList arguments;
};

// Every test gets its own settings file and answers every question itself.
class SignInFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a fresh store in m_dir; the store it replaces is kept in m_previous so
        // that TearDown can put it back.
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
        // The Caps Lock state, the result of a program start and the message-box answer all come
        // from fixture fields, so a test sets them before the action that reads them.
        CSignInForm::SetCapsLockQuery([this] { return m_capsLock; });
        CSignInForm::SetProgramStarter([this](const QString& program, const QStringList& args) {
            m_started.push_back({program, args});
            return m_startSucceeds;
        });
        // Starts every test with no restart arguments; only the restart test sets its own.
        CSignInForm::SetRestartArguments({});
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            m_questions.push_back(request);
            return m_answer;
        });
        // Counts every dialog run. Without an m_runDialog, a dialog is rejected at once, so a test
        // that does not expect a dialog never blocks on one.
        SetDialogRunner([this](QDialog& dialog) {
            ++m_dialogsRun;
            return m_runDialog ? m_runDialog(dialog) : int(QDialog::Rejected);
        });
    }

    void TearDown() override {
        // Every hook is reset to empty before the previous store comes back, so no lambda that
        // captures this fixture outlives it. The test's store is destroyed with the return value
        // that is dropped here.
        SetDialogRunner({});
        SetMessageBoxAnswerer({});
        CSignInForm::SetProgramStarter({});
        CSignInForm::SetCapsLockQuery({});
        CSignInForm::SetRestartArguments({});
        InstallSettings(std::move(m_previous));
    }

    // The agreement of this version already accepted.
    void Agree() {
        Settings().SetString(QStringLiteral("CONFIG"), QStringLiteral("AGREEMENT"),
                             ProgramVersion());
    }

    // 200x300 is the main window's default size in SettingsKeys.h. The form is shown so that
    // layout and visibility checks see real geometry.
    std::unique_ptr<CSignInForm> MakeForm(int w = 200, int h = 300) {
        auto form = std::make_unique<CSignInForm>(&m_owner);
        form->resize(w, h);
        form->show();
        return form;
    }

    template <class T>
    static T* Child(CSignInForm& form, const char* name) {
        // Searches all descendants by object name. A missing name is reported with the name and
        // gives null.
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    static void Fill(CSignInForm& form, const QString& account, const QString& password) {
        Child<QLineEdit>(form, "account")->setText(account);
        Child<QLineEdit>(form, "password")->setText(password);
    }

    static void PressKey(QWidget* target, int key) {
        // The focus is set first because several cases depend on which control has it. The press
        // and release are sent at once, not queued.
        target->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }

    // The names of the visible controls.
    static QStringList VisibleControls(CSignInForm& form) {
        QStringList names;
        // Only the form's direct children, sorted by name, so the result compares directly with
        // the sorted lists in the tests.
        for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                names << child->objectName();
        names.sort();
        return names;
    }

    // Signs in through the form and the main window's answers.
    void SignIn(CSignInForm& form, const QString& account, const QString& password) {
        // Plays both sides of a sign-in: the click must post kSignIn to the owner, then kSignedIn
        // is sent back as the main window would. Checks made after this run after both events.
        Fill(form, account, password);
        Child<QPushButton>(form, "signIn")->click();
        ASSERT_TRUE(m_owner.waitFor(CSignInForm::kSignIn));
        SendUserEvent(&form, CSignInForm::kSignedIn);
    }

    // Declared first, so it outlives every other member.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;
    RecordingOwner m_owner;
    bool m_capsLock = false;
    bool m_startSucceeds = true;
    std::vector<StartedProgram> m_started;
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    std::vector<MessageBoxRequest> m_questions;
    int m_dialogsRun = 0;
    std::function<int(QDialog&)> m_runDialog;
};

TEST_F(SignInFormTest, ControlsCarryTheirTexts) {
    // The texts are the form's own; the tests compare them exactly.
    auto form = MakeForm();
    EXPECT_EQ(Child<QLabel>(*form, "accountLabel")->text(), "아이디");
    EXPECT_EQ(Child<QLabel>(*form, "passwordLabel")->text(), "비밀번호");
    EXPECT_EQ(Child<QCheckBox>(*form, "saveAccount")->text(), "아이디저장");
    EXPECT_EQ(Child<QCheckBox>(*form, "savePassword")->text(), "비밀번호저장");
    EXPECT_EQ(Child<QCheckBox>(*form, "signInHidden")->text(), "오프라인 상태로 로그인");
    EXPECT_EQ(Child<QPushButton>(*form, "signIn")->text(), "로그인");
    EXPECT_TRUE(Child<QPushButton>(*form, "signIn")->isDefault());
    EXPECT_EQ(Child<QPushButton>(*form, "cancel")->text(), "취 소");
    EXPECT_EQ(Child<QLabel>(*form, "connecting")->text(), "접속중...");
    EXPECT_EQ(Child<QLabel>(*form, "caps")->text(), "CAPS");
    auto* account = Child<QLineEdit>(*form, "account");
    auto* password = Child<QLineEdit>(*form, "password");
    EXPECT_EQ(account->maxLength(), 255);
    EXPECT_EQ(password->maxLength(), 255);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(SignInFormTest, LayoutFollowsTheTableAtEverySize) {
    // Caps Lock is on, so the caps label is visible and its place can be checked.
    m_capsLock = true;
    struct Case {
        int w, h;
        int x0, y0, fieldWidth, capsRight;
    };
    // The block is 150x180 and sits centred, with its corner clamped at 0. For 200x300 that gives
    // x0 = (200-150)/2 = 25 and y0 = (300-180)/2 = 60. For 640x200 it gives 245 and 10. At 120
    // wide the fields shrink to the form's width. capsRight is always x0 + fieldWidth, for example
    // 245 + 150 = 395.
    const Case cases[] = {
        {200, 300, 25, 60, 150, 175}, {300, 500, 75, 160, 150, 225}, {151, 181, 0, 0, 150, 150},
        {150, 180, 0, 0, 150, 150},   {120, 100, 0, 0, 120, 120},    {640, 200, 245, 10, 150, 395},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto form = MakeForm(c.w, c.h);
        EXPECT_EQ(Child<QLabel>(*form, "accountLabel")->pos(), QPoint(c.x0, c.y0));
        EXPECT_EQ(Child<QLineEdit>(*form, "account")->geometry(),
                  QRect(c.x0, c.y0 + 15, c.fieldWidth, 20));
        EXPECT_EQ(Child<QLabel>(*form, "passwordLabel")->pos(), QPoint(c.x0, c.y0 + 45));
        EXPECT_EQ(Child<QLineEdit>(*form, "password")->geometry(),
                  QRect(c.x0, c.y0 + 60, c.fieldWidth, 20));
        const QRect caps = Child<QLabel>(*form, "caps")->geometry();
        EXPECT_EQ(caps.top(), c.y0 + 45);
        EXPECT_EQ(caps.x() + caps.width(), c.capsRight);
        EXPECT_EQ(Child<QCheckBox>(*form, "saveAccount")->pos(), QPoint(c.x0 + 10, c.y0 + 90));
        EXPECT_EQ(Child<QCheckBox>(*form, "savePassword")->pos(), QPoint(c.x0 + 10, c.y0 + 106));
        EXPECT_EQ(Child<QCheckBox>(*form, "signInHidden")->pos(), QPoint(c.x0 + 10, c.y0 + 122));
        for (const char* name : {"signIn", "cancel"}) {
            const QRect button = Child<QPushButton>(*form, name)->geometry();
            EXPECT_EQ(button.top(), c.y0 + 152) << name;
            // left + right + 1 is twice the centre, so it must equal the width within a pixel; an
            // odd free width cannot be split evenly.
            EXPECT_LE(qAbs(button.left() + button.right() + 1 - c.w), 1) << name << " centred";
        }
        const QRect connecting = Child<QLabel>(*form, "connecting")->geometry();
        EXPECT_EQ(connecting.top(), c.y0 + 45);
        EXPECT_LE(qAbs(connecting.left() + connecting.right() + 1 - c.w), 1);

        // Nothing visible overlaps, and no text is cut where the form is
        // wide enough for the block.
        const QList<QWidget*> controls = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* a : controls) {
            if (!a->isVisible())
                continue;
            // This skips the whole check for a form under 150 wide, overlaps included, since there
            // the block itself is squeezed.
            if (c.w < 150)
                continue;
            const std::string name = a->objectName().toStdString();
            if (qobject_cast<QLabel*>(a) || qobject_cast<QAbstractButton*>(a)) {
                EXPECT_GE(a->width(), a->sizeHint().width()) << name;
                EXPECT_GE(a->height(), a->fontMetrics().height()) << name;
            }
            for (QWidget* b : controls) {
                if (a != b && b->isVisible()) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << name << " / " << b->objectName().toStdString();
                }
            }
        }
    }
}

// At the desktop's larger fonts the rows grow with the text: nothing is cut
// or overlaps, and the form asks for the room it needs.
TEST_F(SignInFormTest, LayoutGrowsWithTheFont) {
    m_capsLock = true;
    // The form gets at least its minimum size hint (and at least 200x300), so each control must
    // fit inside it. A width is compared with a size hint capped at 150, the block's width.
    for (const int points : {12, 14, 18}) {
        SCOPED_TRACE(points);
        auto form = std::make_unique<CSignInForm>(&m_owner);
        QFont font = form->font();
        font.setPointSize(points);
        form->setFont(font);
        form->resize(form->minimumSizeHint().expandedTo(QSize(200, 300)));
        form->show();
        const QList<QWidget*> controls = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* a : controls) {
            if (!a->isVisible())
                continue;
            const std::string name = a->objectName().toStdString();
            if (qobject_cast<QLabel*>(a) || qobject_cast<QAbstractButton*>(a) ||
                qobject_cast<QLineEdit*>(a)) {
                EXPECT_GE(a->width(), qMin(a->sizeHint().width(), 150)) << name;
                EXPECT_GE(a->height(), a->fontMetrics().height()) << name;
                EXPECT_TRUE(form->rect().contains(a->geometry())) << name;
            }
            for (QWidget* b : controls) {
                if (a != b && b->isVisible()) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << name << " / " << b->objectName().toStdString();
                }
            }
        }
    }
}

// The fields show as much of an address at every size as at 9 points (the
// form's 150 pixels grow with the letters, not only with the labels beside).
TEST_F(SignInFormTest, FieldsWidenWithTheFont) {
    const QString address = QStringLiteral("someone@example.com");
    // The ratio of the field's width to the address's advance. The loop starts at 9 points, so
    // shownAt9 is set before it is compared. For example, a field of 150 px showing an address of
    // 120 px gives 1.25, and every larger font must then give at least 1.1875.
    double shownAt9 = 0;
    for (const int points : {9, 10, 11, 12, 14, 18}) {
        SCOPED_TRACE(points);
        auto form = std::make_unique<CSignInForm>(&m_owner);
        QFont font = form->font();
        font.setPointSize(points);
        form->setFont(font);
        form->resize(form->minimumSizeHint().expandedTo(QSize(200, 300)));
        form->show();
        const auto* account = Child<QLineEdit>(*form, "account");
        const double shown =
            double(account->width()) / account->fontMetrics().horizontalAdvance(address);
        if (points == 9)
            shownAt9 = shown;
        EXPECT_GE(shown, shownAt9 * 0.95);
    }
}

// Caps Lock is on and a message is shown, so the idle list includes both the caps and message
// labels.
TEST_F(SignInFormTest, SigningInShowsOnlyTheConnectingLabelAndCancel) {
    Agree();
    m_capsLock = true;
    auto form = MakeForm(200, 300);
    form->ShowMessage(QStringLiteral("인증에 실패했습니다."));
    ASSERT_TRUE(form->grab().save(ShotPath("signin-idle-200x300")));
    const QStringList idle = {"account",  "accountLabel",  "caps",        "message",
                              "password", "passwordLabel", "saveAccount", "savePassword",
                              "signIn",   "signInHidden"};
    EXPECT_EQ(VisibleControls(*form), idle);
    const QRect message = Child<QLabel>(*form, "message")->geometry();
    // The message sits below the sign-in button, not over the fields.
    EXPECT_GT(message.top(), Child<QPushButton>(*form, "signIn")->geometry().bottom());

    Fill(*form, "demo@quillon.test", "demo");
    Child<QPushButton>(*form, "signIn")->click();
    ASSERT_TRUE(m_owner.waitFor(CSignInForm::kSignIn));
    // kSignIn is posted, not sent, so the form finishes changing state before the main window acts
    // on it.
    EXPECT_TRUE(m_owner.find(CSignInForm::kSignIn)->posted);
    EXPECT_TRUE(form->IsSigningIn());
    EXPECT_EQ(VisibleControls(*form), QStringList({"cancel", "connecting"}));
    EXPECT_TRUE(form->Message().isEmpty()) << "a new sign-in clears the last message";
    ASSERT_TRUE(form->grab().save(ShotPath("signin-connecting-200x300")));

    // The main window reports failure: the fields come back.
    SendUserEvent(form.get(), CSignInForm::kSignInFailed);
    EXPECT_FALSE(form->IsSigningIn());
    EXPECT_TRUE(VisibleControls(*form).contains("account"));
    // After a failure the focus goes to the password field, ready for another try.
    EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>("password"));

    // The main window starts a retry itself; then the user cancels it.
    form->ShowMessage(QStringLiteral("연결이 끊겼습니다."));
    // A kSignIn sent to the form stands for a retry the main window started; the form must switch
    // to connecting and clear the message without being clicked.
    SendUserEvent(form.get(), CSignInForm::kSignIn);
    EXPECT_EQ(VisibleControls(*form), QStringList({"cancel", "connecting"}));
    EXPECT_TRUE(form->Message().isEmpty());
    // Clearing here makes the counts below reflect only what the cancel click caused.
    m_owner.clear();
    Child<QPushButton>(*form, "cancel")->click();
    ASSERT_TRUE(m_owner.waitFor(CSignInForm::kCancel));
    EXPECT_FALSE(form->IsSigningIn());
    EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), 0);
    EXPECT_FALSE(VisibleControls(*form).contains("cancel"));
}

TEST_F(SignInFormTest, ScreenshotsAtTheMainWindowSizes) {
    // The agreement was accepted first, so the click goes straight to the connecting state instead
    // of opening the agreement dialog.
    Agree();
    for (const QSize size : {QSize(200, 300), QSize(300, 500)}) {
        auto form = MakeForm(size.width(), size.height());
        Fill(*form, "demo@quillon.test", "demo");
        Child<QCheckBox>(*form, "saveAccount")->setChecked(true);
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        EXPECT_TRUE(form->grab().save(ShotPath("signin-" + name)));
        Child<QPushButton>(*form, "signIn")->click();
        EXPECT_TRUE(form->grab().save(ShotPath("signin-connecting-" + name)));
    }
}

TEST_F(SignInFormTest, SignInNeedsBothFieldsAndSavePasswordNeedsSaveAccount) {
    struct Case {
        const char* account;
        const char* password;
        bool saveAccount;
        bool signInEnabled;
        bool savePasswordEnabled;
    };
    // The sign-in button needs both fields filled. The password box follows only the account box,
    // whatever the fields hold: in the second case the password is empty, yet the box is enabled.
    const Case cases[] = {
        {"", "", false, false, false},
        {"demo@quillon.test", "", true, false, true},
        {"", "demo", false, false, false},
        {"demo@quillon.test", "demo", false, true, false},
        {"demo@quillon.test", "demo", true, true, true},
    };
    // One form serves every case, so each case also checks the change from the state the previous
    // case left.
    auto form = MakeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.account << " / " << c.password << " / " << c.saveAccount);
        Fill(*form, c.account, c.password);
        Child<QCheckBox>(*form, "saveAccount")->setChecked(c.saveAccount);
        EXPECT_EQ(Child<QPushButton>(*form, "signIn")->isEnabled(), c.signInEnabled);
        EXPECT_EQ(Child<QCheckBox>(*form, "savePassword")->isEnabled(), c.savePasswordEnabled);
    }
}

TEST_F(SignInFormTest, EnterSignsInOnlyWithBothFieldsFilled) {
    Agree();
    struct Case {
        const char* account;
        const char* password;
        const char* focus;
        bool posts;
    };
    // Return on a field or a check box signs in when both fields are filled; otherwise it does
    // nothing, whichever control has the focus.
    const Case cases[] = {
        {"demo@quillon.test", "demo", "password", true},
        {"demo@quillon.test", "demo", "saveAccount", true},
        {"demo@quillon.test", "", "account", false},
        {"", "demo", "password", false},
        // The disabled sign-in button with the focus does nothing either.
        {"demo@quillon.test", "", "signIn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.account << " / " << c.password << " in " << c.focus);
        m_owner.clear();
        // A new form for each case, so a sign-in that started in one case cannot affect the next.
        auto form = MakeForm();
        Fill(*form, c.account, c.password);
        PressKey(form->findChild<QWidget*>(c.focus), Qt::Key_Return);
        ProcessEvents();
        EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), c.posts ? 1 : 0);
        EXPECT_EQ(form->IsSigningIn(), c.posts);
    }

    // While connecting, Enter on the cancel button cancels.
    m_owner.clear();
    auto form = MakeForm();
    Fill(*form, "demo@quillon.test", "demo");
    // The keypad Enter key signs in as Return does.
    PressKey(Child<QLineEdit>(*form, "password"), Qt::Key_Enter);
    ASSERT_TRUE(m_owner.waitFor(CSignInForm::kSignIn));
    auto* cancel = Child<QPushButton>(*form, "cancel");
    cancel->setFocus();
    PressKey(cancel, Qt::Key_Return);
    ASSERT_TRUE(m_owner.waitFor(CSignInForm::kCancel));
    EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), 1);
}

// Counts the Close events an owner receives.
class CloseCounter : public QObject {
  public:
    // Counts Close events only; the filter returns false, so the event still reaches the owner.
    int closes = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        closes += event->type() == QEvent::Close;
        return false;
    }
};

TEST_F(SignInFormTest, EscapeAsksTheOwnerToClose) {
    // A plain owner gets a Close event.
    CloseCounter counter;
    m_owner.installEventFilter(&counter);
    auto form = MakeForm();
    // Escape posts no user event to a plain owner; only the Close event shows that it was asked to
    // close.
    PressKey(Child<QLineEdit>(*form, "account"), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return counter.closes == 1; }));
    EXPECT_TRUE(m_owner.records().empty());

    // A window owner is closed as by its close box.
    QWidget window;
    window.show();
    // The form is given the window as both of its arguments; Escape must then hide the window
    // itself.
    CSignInForm embedded(&window, &window);
    PressKey(embedded.findChild<QWidget*>("password"), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }));
}

TEST_F(SignInFormTest, RemembersWhatTheSaveBoxesSay) {
    Agree();
    const QString account = QStringLiteral("사용자@quillon.test");
    const QString password = QStringLiteral("비밀 pässword");
    struct Case {
        bool saveAccount;
        bool savePassword;
        QString account;
        QString password;
    };
    // The saved state of the two boxes and the expected contents of the next form. Ticking the
    // password box without the account box saves nothing. LOGIN_PWD is checked after unscrambling,
    // as the account followed by the password (both empty when nothing is saved).
    const Case cases[] = {
        {true, true, account, password},
        {true, false, account, QString()},
        {false, true, QString(), QString()},
        {false, false, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saveAccount << c.savePassword);
        {
            // The inner block destroys the first form before the next one reads the settings.
            auto form = MakeForm();
            Child<QCheckBox>(*form, "saveAccount")->setChecked(c.saveAccount);
            Child<QCheckBox>(*form, "savePassword")->setChecked(c.savePassword);
            SignIn(*form, account, password);
            EXPECT_EQ(Settings().GetInt(kLogin, "SAVE_UID", -1), c.saveAccount ? 1 : 0);
            EXPECT_EQ(Settings().GetInt(kLogin, "SAVE_PWD", -1), c.savePassword ? 1 : 0);
            EXPECT_EQ(Settings().GetString(kLogin, "LOGIN_UID"), c.account);
            EXPECT_EQ(UnscramblePassword(Settings().GetString(kLogin, "LOGIN_PWD")),
                      c.account + c.password);
        }
        auto next = MakeForm();
        EXPECT_EQ(next->Account(), c.account);
        EXPECT_EQ(next->Password(), c.password);
        EXPECT_EQ(Child<QCheckBox>(*next, "saveAccount")->isChecked(), c.saveAccount);
        EXPECT_EQ(Child<QCheckBox>(*next, "savePassword")->isChecked(), c.savePassword);
        // The focus goes to the first empty field.
        const char* focus = c.account.isEmpty() ? "account" : "password";
        // The focus is only checked when some field is empty; with both filled, where it goes is
        // not part of this test.
        if (c.account.isEmpty() || c.password.isEmpty()) {
            EXPECT_EQ(next->focusWidget(), next->findChild<QWidget*>(focus));
        }
    }
}

TEST_F(SignInFormTest, RememberedPasswordFromAnotherMachineIsNotFilledIn) {
    // A machine key other than this one's, so the unscrambled text does not start with the
    // account. The account and the hidden choice are still restored, but the password field stays
    // empty.
    const QByteArray otherMachine("\x13\x37\xC0\xFF\xEE\x42", 6);
    Settings().SetString(kLogin, "LOGIN_UID", "demo@quillon.test");
    Settings().SetString(kLogin, "LOGIN_PWD",
                         ScramblePassword("demo@quillon.testsecret", otherMachine));
    Settings().SetInt(kLogin, "LOGIN_HIDE", 1);
    auto form = MakeForm();
    EXPECT_EQ(form->Account(), "demo@quillon.test");
    EXPECT_EQ(form->Password(), "");
    EXPECT_TRUE(Child<QCheckBox>(*form, "signInHidden")->isChecked());
}

TEST_F(SignInFormTest, SignInStoresTheHiddenChoice) {
    Agree();
    auto form = MakeForm();
    Child<QCheckBox>(*form, "signInHidden")->setChecked(true);
    Fill(*form, "demo@quillon.test", "demo");
    Child<QPushButton>(*form, "signIn")->click();
    // The choice is stored by the click itself, before the main window replies.
    EXPECT_EQ(Settings().GetInt(kLogin, "LOGIN_HIDE", 0), 1);
}

TEST_F(SignInFormTest, AnotherAccountAfterASignInAsksToRestart) {
    Agree();
    const QString settingsFile = m_dir.filePath("quillon_unicode.ini");
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool startSucceeds;
        bool started;
        bool exits;
    };
    // In every case the question is asked. A new copy is started only on Yes, and exit is posted
    // only when that copy starts. A failed start leaves a message on the form.
    const Case cases[] = {
        {"yes", QMessageBox::Yes, true, true, true},
        {"no", QMessageBox::No, true, false, false},
        {"yes, but the new copy does not start", QMessageBox::Yes, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_owner.clear();
        m_questions.clear();
        m_started.clear();
        m_answer = c.answer;
        m_startSucceeds = c.startSucceeds;
        CSignInForm::SetRestartArguments({"--settings", settingsFile});
        auto form = MakeForm();
        SignIn(*form, "first@quillon.test", "one");
        // After kSignInFailed the form is idle again, but it still knows the first account, so a
        // different one triggers the question.
        SendUserEvent(form.get(), CSignInForm::kSignInFailed);  // signed out again
        m_owner.clear();

        Fill(*form, "second@quillon.test", "two");
        Child<QPushButton>(*form, "signIn")->click();
        ProcessEvents();
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_EQ(m_questions[0].text,
                  "아이디 변경시 프로그램을 재시작 합니다.\n\n재시작 하시겠습니까?");
        EXPECT_EQ(m_questions[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(m_questions[0].icon, QMessageBox::Question);
        ASSERT_EQ(m_started.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(m_started[0].program, QCoreApplication::applicationFilePath());
            // The new copy gets "-" followed by the restart arguments set just above.
            EXPECT_EQ(m_started[0].arguments, QStringList({"-", "--settings", settingsFile}));
        }
        EXPECT_EQ(m_owner.count(CSignInForm::kExit), c.exits ? 1 : 0);
        EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), 0);
        EXPECT_FALSE(form->IsSigningIn());
        EXPECT_EQ(form->Message().isEmpty(), c.startSucceeds);

        // The same account again signs in without a question.
        m_questions.clear();
        // The account from the earlier sign-in goes ahead without the question.
        Fill(*form, "first@quillon.test", "one");
        Child<QPushButton>(*form, "signIn")->click();
        EXPECT_TRUE(m_owner.waitFor(CSignInForm::kSignIn));
        EXPECT_TRUE(m_questions.empty());
    }
}

TEST_F(SignInFormTest, FirstSignInOfAVersionAsksForTheAgreement) {
    auto form = MakeForm();
    Fill(*form, "demo@quillon.test", "demo");
    auto* signIn = Child<QPushButton>(*form, "signIn");

    // Confirmed without the tick: stored empty, asked again.
    QString title;
    // Checks the dialog's type, its texts and its unticked box, then confirms without ticking it.
    m_runDialog = [&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto* agree = dialog.findChild<QCheckBox*>("agree");
        auto* confirm = dialog.findChild<QPushButton*>("confirm");
        EXPECT_NE(dynamic_cast<CAgreementDlg*>(&dialog), nullptr);
        if (!agree || !confirm)
            return int(QDialog::Rejected);
        EXPECT_EQ(agree->text(), "상기 내용에 동의 합니다.");
        EXPECT_EQ(confirm->text(), "확 인");
        EXPECT_FALSE(agree->isChecked());
        confirm->click();
        return dialog.result();
    };
    signIn->click();
    EXPECT_EQ(m_dialogsRun, 1);
    EXPECT_EQ(title, "Agreement");
    // "unset" tells a value stored empty apart from no value at all.
    EXPECT_EQ(Settings().GetString("CONFIG", "AGREEMENT", "unset"), "");
    ProcessEvents();
    EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), 0);
    EXPECT_FALSE(form->IsSigningIn());

    // Ticked and confirmed: stored; the press after it signs in.
    m_runDialog = [](QDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(dialog.grab().save(ShotPath("agreement")));
        dialog.findChild<QCheckBox*>("agree")->setChecked(true);
        dialog.findChild<QPushButton*>("confirm")->click();
        return dialog.result();
    };
    signIn->click();
    EXPECT_EQ(m_dialogsRun, 2);
    EXPECT_EQ(Settings().GetString("CONFIG", "AGREEMENT"), ProgramVersion());
    ProcessEvents();
    EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), 0);

    signIn->click();
    EXPECT_EQ(m_dialogsRun, 2);
    EXPECT_TRUE(m_owner.waitFor(CSignInForm::kSignIn));

    // An agreed version opens the dialog ticked.
    CAgreementDlg again;
    EXPECT_TRUE(again.Agreed());
}

TEST_F(SignInFormTest, AgreementIsAskedUntilThisVersionIsAgreed) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool asked;
    };
    // Settings carry over between cases in one fixture, so "never agreed" must run first, while
    // nothing is stored yet. Only the current ProgramVersion skips the dialog; each dialog is
    // rejected and must open unticked.
    const Case cases[] = {
        {"never agreed", std::nullopt, true},
        {"agreed empty", QString(), true},
        {"an earlier version agreed", QStringLiteral("0.0.0.1"), true},
        {"this version agreed", ProgramVersion(), false},
    };
    for (const Case& c : cases) {
        if (c.stored)
            Settings().SetString(QStringLiteral("CONFIG"), QStringLiteral("AGREEMENT"), *c.stored);
        auto form = MakeForm();
        Fill(*form, "demo@quillon.test", "demo");
        m_dialogsRun = 0;
        bool ticked = true;
        m_runDialog = [&](QDialog& dialog) {
            ticked = dialog.findChild<QCheckBox*>("agree")->isChecked();
            return int(QDialog::Rejected);
        };
        // Clearing the owner makes each case's kSignIn count start at zero.
        m_owner.clear();
        Child<QPushButton>(*form, "signIn")->click();
        ProcessEvents();
        EXPECT_EQ(m_dialogsRun, c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(m_owner.count(CSignInForm::kSignIn), c.asked ? 0 : 1) << c.name;
        if (c.asked) {
            EXPECT_FALSE(ticked) << c.name;
        }
    }
}

TEST_F(SignInFormTest, AgreementTextComesInItsPiecesAndLooks) {
    CAgreementDlg dialog;
    QTextDocument& doc = *dialog.View().document();
    const QString text = doc.toPlainText();
    const QString version = ProgramVersion();
    // The pieces in order.
    const QStringList pieces = {"안녕하세요.", "quillon ", "(ver " + version + ")",
                                CAgreementDlg::MakerAddress(), QStringLiteral("\u2122")};
    qsizetype at = 0;
    // Each piece is searched for from the end of the one before, so the pieces must appear in this
    // order.
    for (const QString& piece : pieces) {
        const qsizetype found = text.indexOf(piece, at);
        EXPECT_GE(found, at) << piece.toStdString();
        // A piece that is not found leaves `at` where it was, so later pieces are still searched
        // for; the failure has already been reported.
        at = found < 0 ? at : found + piece.size();
    }
    EXPECT_TRUE(text.startsWith("\n안녕하세요.\n\nquillon (ver " + version + ")"));

    auto formatAt = [&](const QString& piece) {
        QTextCursor cursor = doc.find(piece);
        EXPECT_FALSE(cursor.isNull()) << piece.toStdString();
        return cursor;
    };
    const QTextCursor name = formatAt("quillon ");
    const QTextCursor ver = formatAt("(ver " + version + ")");
    const QTextCursor greeting = formatAt("안녕하세요.");
    const QTextCursor address = formatAt(CAgreementDlg::MakerAddress());
    // The name is bold, the version is gray and not bold, the greeting is black with a left
    // margin, and the address alone is centred.
    EXPECT_EQ(name.charFormat().fontWeight(), QFont::Bold);
    EXPECT_NE(ver.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(ver.charFormat().foreground().color(), QColor(128, 128, 128));  // "gray"
    EXPECT_EQ(greeting.charFormat().foreground().color(), QColor(Qt::black));
    EXPECT_GT(greeting.blockFormat().leftMargin(), 0);
    EXPECT_TRUE(address.blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(greeting.blockFormat().alignment() & Qt::AlignHCenter);
    // The user reads it; nobody edits it.
    EXPECT_TRUE(dialog.View().isReadOnly());

    // The text fills all but the strip of the box and the button.
    dialog.resize(420, 320);
    dialog.show();
    // The view fills everything except a strip 41 pixels high at the bottom, which holds the box
    // and the button.
    EXPECT_EQ(dialog.View().geometry(), QRect(0, 0, 420, 320 - 41));
    auto* agree = dialog.findChild<QCheckBox*>("agree");
    auto* confirm = dialog.findChild<QPushButton*>("confirm");
    EXPECT_GE(agree->y(), 320 - 41);
    EXPECT_GE(confirm->y(), 320 - 41);
    EXPECT_LE(confirm->geometry().bottom(), 320);
}

TEST_F(SignInFormTest, CapsLockShowsItsLabelWhileIdle) {
    m_capsLock = true;
    auto form = MakeForm();
    auto* caps = Child<QLabel>(*form, "caps");
    EXPECT_TRUE(caps->isVisible()) << "on at start";

    m_capsLock = false;
    // The label follows the Caps Lock query at each Caps Lock key press, not at any other time.
    PressKey(Child<QLineEdit>(*form, "password"), Qt::Key_CapsLock);
    EXPECT_FALSE(caps->isVisible());
    m_capsLock = true;
    PressKey(Child<QLineEdit>(*form, "password"), Qt::Key_CapsLock);
    EXPECT_TRUE(caps->isVisible());

    SendUserEvent(form.get(), CSignInForm::kSignIn);
    // While signing in the label stays hidden even with Caps Lock on, and it comes back once the
    // form is idle again.
    PressKey(Child<QPushButton>(*form, "cancel"), Qt::Key_CapsLock);
    EXPECT_FALSE(caps->isVisible()) << "never while signing in";
    SendUserEvent(form.get(), CSignInForm::kSignInFailed);
    EXPECT_TRUE(caps->isVisible());
}

// Replaces only the title and the prompt, so the edit still starts with the base dialog's text.
class TitledInput : public CInputDlg {
  protected:
    QString title() const override { return "그룹 추가"; }
    QString prompt() const override { return "추가할 그룹 이름을 입력하세요"; }
};

TEST_F(SignInFormTest, InputDialogAsksThroughItsOverridesAndReturnsTheText) {
    CInputDlg base;
    // Prepare fills the dialog from its overrides; the base ones give the plain texts checked
    // below.
    base.Prepare();
    EXPECT_EQ(base.windowTitle(), "Title");
    EXPECT_EQ(base.Prompt(), "Message");
    EXPECT_EQ(base.Text(), "Text");

    TitledInput titled;
    titled.Prepare();
    EXPECT_EQ(titled.windowTitle(), "그룹 추가");
    EXPECT_EQ(titled.Prompt(), "추가할 그룹 이름을 입력하세요");
    EXPECT_EQ(titled.findChild<QLineEdit*>("edit")->text(), "Text");

    struct Case {
        const char* button;
        std::optional<QString> result;
    };
    // Ask returns the edited text when OK is pressed and nullopt when the dialog is cancelled.
    const Case cases[] = {{"ok", QStringLiteral("새 대화명")}, {"cancel", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The runner checks the texts Ask passed, that the prompt is not cut, and then changes the
        // text before pressing the button of the case.
        m_runDialog = [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "대화명 변경");
            auto* prompt = dialog.findChild<QLabel*>("prompt");
            auto* edit = dialog.findChild<QLineEdit*>("edit");
            EXPECT_EQ(prompt->text(), "친구에게 표시할 대화명을 입력하세요");
            EXPECT_EQ(edit->text(), "옛 대화명");
            EXPECT_EQ(dialog.findChild<QPushButton*>("ok")->text(), "확인");
            EXPECT_EQ(dialog.findChild<QPushButton*>("cancel")->text(), "취소");
            dialog.show();
            EXPECT_GE(prompt->width(), prompt->sizeHint().width()) << "the prompt is not cut";
            EXPECT_TRUE(dialog.grab().save(ShotPath("input-dialog")));
            edit->setText("새 대화명");
            dialog.findChild<QPushButton*>(c.button)->click();
            return dialog.result();
        };
        EXPECT_EQ(CInputDlg::Ask(nullptr, "대화명 변경", "친구에게 표시할 대화명을 입력하세요",
                                 "옛 대화명"),
                  c.result);
    }
}

}  // namespace
