#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/EventCode.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

// The sign-in form shown inside the main window while signed out: account,
// password, the three options, and the connecting state with its cancel
// button. It reports to its owner (the main window) with posted user events:
// 110 start signing in, 111 cancel, EXIT quit (after starting a new copy).
// The owner answers with 110 (a sign-in has started), 112 (it ended without
// success) and 113 (it succeeded), sent with SendUserEvent.
class CSignInForm final : public QWidget {
  public:
    static constexpr EventCode kSignIn = 110;
    static constexpr EventCode kCancel = 111;
    static constexpr EventCode kSignInFailed = 112;
    static constexpr EventCode kSignedIn = 113;
    static constexpr EventCode kExit = EV("EXIT");

    // Starts a detached program; false when it could not be started.
    using ProgramStarter = std::function<bool(const QString& program, const QStringList& args)>;
    using CapsLockQuery = std::function<bool()>;

    explicit CSignInForm(QObject* owner, QWidget* parent = nullptr);
    ~CSignInForm() override;

    QString Account() const;
    QString Password() const;
    bool IsSigningIn() const { return m_signingIn; }

    // A line under the buttons telling why the last sign-in failed or why the
    // server signed us out; cleared when a new sign-in starts.
    void ShowMessage(const QString& text);
    QString Message() const;

    // Arguments passed after "-" to the copy started when the account changes
    // (the running program's own "--settings FILE").
    static void SetRestartArguments(QStringList extra);
    // Replaces how that copy is started (tests record it); an empty function
    // restores the real start.
    static void SetProgramStarter(ProgramStarter starter);
    // Replaces the Caps Lock query (tests); an empty function restores the
    // keyboard's own state.
    static void SetCapsLockQuery(CapsLockQuery query);

    // Room for the whole block at the current font.
    QSize minimumSizeHint() const override;

  protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LoadSettings();
    void UpdateEnabling();
    void LayoutControls();
    int FontGrowth() const;
    int CheckColumnWidth() const;
    int BlockWidth() const;
    void UpdateCapsLock();
    void OnSignInClicked();
    void OnCancelClicked();
    void OnSignedIn();
    void OnReturnPressed();
    void OnEscapePressed();

    QPointer<QObject> m_owner;
    bool m_signingIn = false;
    bool m_capsLock = false;
    // The account of the last successful sign-in in this process.
    QString m_signedInAccount;

    QLabel* m_accountLabel;
    QLineEdit* m_account;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QCheckBox* m_saveAccount;
    QCheckBox* m_savePassword;
    QCheckBox* m_signInHidden;
    QPushButton* m_signInButton;
    QPushButton* m_cancelButton;
    QLabel* m_connecting;
    QLabel* m_caps;
    QLabel* m_message;
};

}  // namespace quillon
