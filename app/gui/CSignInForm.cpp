/*
 * Runs the sign-in screen: account and password fields, three option boxes, and sign-in and cancel
 * buttons, placed by hand in a centred block. It reads and writes the settings store and posts
 * kSignIn, kCancel and kExit to its owner. It follows a sign-in through the kSignIn, kSignInFailed
 * and kSignedIn events, switching between the entry controls and the connecting label with its
 * cancel button. Enter, Escape and Caps Lock are caught by an event filter on the children.
 * Process-wide hooks can replace the program starter and the Caps Lock query; otherwise the real
 * Caps Lock state comes from X11.
 */
#include "app/gui/CSignInForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <algorithm>

#include "app/ProgramVersion.h"
#include "app/gui/CAgreementDlg.h"
#include "app/gui/DialogSeam.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "resources/Contrast.h"
#include "settings/RememberedPassword.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// The longest account or password the fields accept.
constexpr int kMaxText = 255;
// These are the base pixel sizes of the layout table, all for a 9-point font; FontGrowth adds to
// the heights.
constexpr int kBlockWidth = 150;
constexpr int kBlockHeight = 180;
constexpr int kLabelHeight = 15;
constexpr int kEditHeight = 20;
constexpr int kCheckHeight = 16;
constexpr int kButtonHeight = 23;
constexpr int kButtonWidth = 75;

// Defined at the end of the file, where the X11 headers (whose macros clash
// with Qt's names) are included.
bool KeyboardCapsLockOn();

// Each of these function-local statics is one value shared by every form in the process and built
// on first use.
QStringList& RestartArguments() {
    static QStringList arguments;
    return arguments;
}

CSignInForm::ProgramStarter& Starter() {
    static CSignInForm::ProgramStarter starter;
    return starter;
}

CSignInForm::CapsLockQuery& CapsQuery() {
    static CSignInForm::CapsLockQuery query;
    return query;
}

// An installed starter takes over. Without one, the program is launched detached so that it
// outlives this process.
bool StartProgram(const QString& program, const QStringList& arguments) {
    if (Starter())
        return Starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

// An installed query takes the place of the X11 lookup.
bool CapsLockOn() {
    return CapsQuery() ? CapsQuery()() : KeyboardCapsLockOn();
}

// Both the main Return key and the keypad Enter count.
bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CSignInForm::CSignInForm(QObject* owner, QWidget* parent)
    : QWidget(parent),
      m_owner(owner),
      m_accountLabel(new QLabel(QStringLiteral("아이디"), this)),
      m_account(new QLineEdit(this)),
      m_passwordLabel(new QLabel(QStringLiteral("비밀번호"), this)),
      m_password(new QLineEdit(this)),
      m_saveAccount(new QCheckBox(QStringLiteral("아이디저장"), this)),
      m_savePassword(new QCheckBox(QStringLiteral("비밀번호저장"), this)),
      m_signInHidden(new QCheckBox(QStringLiteral("오프라인 상태로 로그인"), this)),
      m_signInButton(new QPushButton(QStringLiteral("로그인"), this)),
      m_cancelButton(new QPushButton(QStringLiteral("취 소"), this)),
      m_connecting(new QLabel(QStringLiteral("접속중..."), this)),
      m_caps(new QLabel(QStringLiteral("CAPS"), this)),
      m_message(new QLabel(this)) {
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    m_account->setObjectName(QStringLiteral("account"));
    m_passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_password->setObjectName(QStringLiteral("password"));
    m_saveAccount->setObjectName(QStringLiteral("saveAccount"));
    m_savePassword->setObjectName(QStringLiteral("savePassword"));
    m_signInHidden->setObjectName(QStringLiteral("signInHidden"));
    m_signInButton->setObjectName(QStringLiteral("signIn"));
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_connecting->setObjectName(QStringLiteral("connecting"));
    m_caps->setObjectName(QStringLiteral("caps"));
    m_message->setObjectName(QStringLiteral("message"));

    m_account->setMaxLength(kMaxText);
    m_password->setMaxLength(kMaxText);
    m_password->setEchoMode(QLineEdit::Password);
    // Screen readers name the fields by their labels.
    m_accountLabel->setBuddy(m_account);
    m_passwordLabel->setBuddy(m_password);
    m_account->setAccessibleName(m_accountLabel->text());
    m_password->setAccessibleName(m_passwordLabel->text());
    m_signInButton->setDefault(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    QPalette warning = m_message->palette();
    // Red, made light enough to read on a dark window.
    warning.setColor(QPalette::WindowText,
                     ReadableOn(warning.color(QPalette::Window), QColor(0xC0, 0x20, 0x20)));
    m_message->setPalette(warning);

    // Enter and Caps Lock are seen wherever the focus is on the form.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    connect(m_account, &QLineEdit::textChanged, this, [this] { UpdateEnabling(); });
    connect(m_password, &QLineEdit::textChanged, this, [this] { UpdateEnabling(); });
    connect(m_saveAccount, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(m_signInButton, &QPushButton::clicked, this, [this] { OnSignInClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancelClicked(); });

    // Settings are loaded before UpdateEnabling so the buttons match the restored account and
    // password, and a layout runs once before any resize.
    LoadSettings();
    m_capsLock = CapsLockOn();
    UpdateEnabling();
    LayoutControls();
    // Focus goes to the first empty field. When both fields are filled, it is left where Qt puts
    // it.
    if (m_account->text().isEmpty())
        m_account->setFocus();
    else if (m_password->text().isEmpty())
        m_password->setFocus();
}

CSignInForm::~CSignInForm() = default;

QString CSignInForm::Account() const {
    return m_account->text();
}

QString CSignInForm::Password() const {
    return m_password->text();
}

void CSignInForm::ShowMessage(const QString& text) {
    m_message->setText(text);
    // The form is laid out again so the message's wrapped height and visibility follow the new
    // text.
    LayoutControls();
}

QString CSignInForm::Message() const {
    return m_message->text();
}

void CSignInForm::SetRestartArguments(QStringList extra) {
    // This applies to every form and every later restart; OnSignInClicked puts "-" before these
    // arguments.
    RestartArguments() = std::move(extra);
}

void CSignInForm::SetProgramStarter(ProgramStarter starter) {
    Starter() = std::move(starter);
}

void CSignInForm::SetCapsLockQuery(CapsLockQuery query) {
    CapsQuery() = std::move(query);
}

void CSignInForm::LoadSettings() {
    SettingsStore& settings = Settings();
    m_saveAccount->setChecked(settings.IsOn(Key::kSaveAccount));
    m_savePassword->setChecked(settings.IsOn(Key::kSavePassword));
    m_signInHidden->setChecked(settings.IsOn(Key::kSignInHidden));
    const QString account = settings.Get(Key::kAccount);
    m_account->setText(account);
    // Empty when nothing is remembered, the keyring does not answer, or the
    // scrambled text was made on another machine: the field stays empty.
    m_password->setText(RememberedPassword(account));
}

void CSignInForm::UpdateEnabling() {
    // Sign-in needs both fields non-empty. Saving the password is offered only while the account
    // is saved.
    m_signInButton->setEnabled(!m_account->text().isEmpty() && !m_password->text().isEmpty());
    m_savePassword->setEnabled(m_saveAccount->isChecked());
}

int CSignInForm::FontGrowth() const {
    // The table's pixels are those of a 9-point font; a larger font adds its
    // extra line height to every row, so Korean text is never cut.
    QFont reference = font();
    reference.setPointSize(9);
    // Example: a font 20 pixels tall against 15 pixels at 9 points gives a growth of 5. A smaller
    // font gives 0, never less.
    return qMax(0, QFontMetrics(font()).height() - QFontMetrics(reference).height());
}

int CSignInForm::BlockWidth() const {
    // 150 pixels at a 9-point font, wider as a larger font's letters are
    // wider (so the fields show as much of an address), or what the password
    // label and "CAPS" beside it need.
    QFont reference = font();
    reference.setPointSize(9);
    // Example: an average letter width of 8 against 6 at 9 points gives 150 * 8 / 6 = 200. The
    // divisor is kept at 1 or more.
    const int wide = kBlockWidth * QFontMetrics(font()).averageCharWidth() /
                     qMax(1, QFontMetrics(reference).averageCharWidth());
    return std::max(
        {kBlockWidth, wide, m_passwordLabel->sizeHint().width() + 4 + m_caps->sizeHint().width()});
}

int CSignInForm::CheckColumnWidth() const {
    int widest = 0;
    for (const QCheckBox* box : {m_saveAccount, m_savePassword, m_signInHidden})
        widest = qMax(widest, box->sizeHint().width());
    // The 10 is the indent of the boxes from the block's left edge in LayoutControls.
    return 10 + widest;
}

QSize CSignInForm::minimumSizeHint() const {
    const int g = FontGrowth();
    const int width =
        std::max({BlockWidth(), CheckColumnWidth(), m_signInButton->sizeHint().width(),
                  m_cancelButton->sizeHint().width()});
    // Eight rows grow with the font: two labels, two fields, three boxes and the button row.
    return QSize(width, kBlockHeight + 8 * g);
}

void CSignInForm::LayoutControls() {
    const int w = width();
    const int h = height();
    // Rows of the table, each grown by the font's extra height.
    const int g = FontGrowth();
    const int labelHeight = kLabelHeight + g;
    const int editHeight = kEditHeight + g;
    const int checkHeight = kCheckHeight + g;
    const int buttonHeight = kButtonHeight + g;
    const int blockHeight = kBlockHeight + 8 * g;
    // The check boxes' column moves left when their text would run past the
    // right edge.
    const int blockWidth = BlockWidth();
    // Example: at width 300 with a 150 block and a 110 box column, x0 = min(75, 190) = 75. At
    // width 100 with a 120 column, both terms are negative and x0 is clamped to 0.
    const int x0 = qMax(0, qMin((w - blockWidth) / 2, w - CheckColumnWidth()));
    // At height 300 with no growth, y0 = (300 - 180) / 2 = 60. That puts the fields at 75 and 120,
    // the boxes from 150 and the buttons at 212.
    const int y0 = qMax(0, (h - blockHeight) / 2);
    // When the form is no wider than the block, the fields take the full width and CAPS aligns to
    // the form's right edge.
    const int fieldWidth = w <= blockWidth ? w : blockWidth;
    const int right = w <= blockWidth ? w : x0 + blockWidth;
    const int accountTop = y0 + labelHeight;
    const int passwordLabelTop = accountTop + editHeight + 10;
    const int passwordTop = passwordLabelTop + labelHeight;
    const int checksTop = passwordTop + editHeight + 10;
    const int buttonsTop = checksTop + 3 * checkHeight + 14;

    auto fitWidth = [](QWidget* widget, int minimum = 0) {
        return qMax(minimum, widget->sizeHint().width());
    };
    auto centred = [w](int width) { return (w - width) / 2; };

    m_accountLabel->setGeometry(x0, y0, fitWidth(m_accountLabel), labelHeight);
    m_account->setGeometry(x0, accountTop, fieldWidth, editHeight);
    m_passwordLabel->setGeometry(x0, passwordLabelTop, fitWidth(m_passwordLabel), labelHeight);
    const int connectingWidth = fitWidth(m_connecting);
    m_connecting->setGeometry(centred(connectingWidth), passwordLabelTop, connectingWidth,
                              labelHeight);
    const int capsWidth = fitWidth(m_caps);
    m_caps->setGeometry(right - capsWidth, passwordLabelTop, capsWidth, labelHeight);
    m_password->setGeometry(x0, passwordTop, fieldWidth, editHeight);
    m_saveAccount->setGeometry(x0 + 10, checksTop, fitWidth(m_saveAccount), checkHeight);
    m_savePassword->setGeometry(x0 + 10, checksTop + checkHeight, fitWidth(m_savePassword),
                                checkHeight);
    m_signInHidden->setGeometry(x0 + 10, checksTop + 2 * checkHeight, fitWidth(m_signInHidden),
                                checkHeight);
    // Both buttons share one centred spot in the same row; the visibility step below shows exactly
    // one of them, chosen by m_signingIn.
    const int signInWidth = fitWidth(m_signInButton, kButtonWidth);
    m_signInButton->setGeometry(centred(signInWidth), buttonsTop, signInWidth, buttonHeight);
    const int cancelWidth = fitWidth(m_cancelButton, kButtonWidth);
    m_cancelButton->setGeometry(centred(cancelWidth), buttonsTop, cancelWidth, buttonHeight);
    const int messageTop = buttonsTop + buttonHeight + 8;
    // The message spans the width less 4 pixels on each side and is as tall as its wrapped text.
    // The width passed to heightForWidth is kept at 1 or more.
    m_message->setGeometry(4, messageTop, qMax(0, w - 8),
                           m_message->heightForWidth(qMax(1, w - 8)));

    // When idle, the entry controls show. While signing in, only the connecting label and the
    // cancel button show. CAPS and the message each have a further condition of their own.
    const bool idle = !m_signingIn;
    for (QWidget* control :
         {static_cast<QWidget*>(m_accountLabel), static_cast<QWidget*>(m_account),
          static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_password),
          static_cast<QWidget*>(m_saveAccount), static_cast<QWidget*>(m_savePassword),
          static_cast<QWidget*>(m_signInHidden), static_cast<QWidget*>(m_signInButton)})
        control->setVisible(idle);
    m_caps->setVisible(idle && m_capsLock);
    m_message->setVisible(idle && !m_message->text().isEmpty());
    m_connecting->setVisible(m_signingIn);
    m_cancelButton->setVisible(m_signingIn);
    update();
}

void CSignInForm::UpdateCapsLock() {
    const bool on = CapsLockOn();
    // Only a change is acted on, and only CAPS is touched, so frequent key and focus events do not
    // lay out the whole form again.
    if (on == m_capsLock)
        return;
    m_capsLock = on;
    m_caps->setVisible(!m_signingIn && m_capsLock);
}

void CSignInForm::OnSignInClicked() {
    // A second click while signing in is ignored.
    if (m_signingIn)
        return;
    SettingsStore& settings = Settings();
    // The offline choice is saved before any check below, so it sticks even when the sign-in does
    // not go ahead.
    settings.Set(Key::kSignInHidden, m_signInHidden->isChecked() ? 1 : 0);

    const QString account = m_account->text();
    // Once an account has signed in, signing in with a different one needs a restart of the
    // program.
    if (!m_signedInAccount.isEmpty() && account != m_signedInAccount) {
        const auto answer = AskUser(
            this,
            {QCoreApplication::applicationName(),
             QStringLiteral("아이디 변경시 프로그램을 재시작 합니다.\n\n재시작 하시겠습니까?"),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question});
        if (answer != QMessageBox::Yes)
            return;
        const QStringList arguments = QStringList{QStringLiteral("-")} + RestartArguments();
        // Quitting without a new copy would leave the user with no program.
        if (!StartProgram(QCoreApplication::applicationFilePath(), arguments)) {
            DebugTrace(QStringLiteral("CSignInForm: restart failed\n"));
            ShowMessage(QStringLiteral("프로그램을 다시 시작하지 못했습니다."));
            return;
        }
        // The owner is asked to exit only after the new copy has started.
        PostUserEvent(m_owner, kExit);
        return;
    }

    // Without an agreement for this version, the dialog is shown and this click ends there
    // whatever was chosen. A new click is needed to sign in, and it repeats this check against the
    // setting the dialog may have written.
    if (settings.Get(Key::kAgreement) != ProgramVersion()) {
        CAgreementDlg agreement(this);
        RunDialog(agreement);
        return;
    }

    // The button is disabled while a field is empty, but this guard still stops a sign-in started
    // any other way.
    if (account.isEmpty() || m_password->text().isEmpty())
        return;
    m_message->clear();
    // This is the same state change the kSignIn event makes. Focus moves to cancel because the
    // layout hides the sign-in controls.
    m_signingIn = true;
    LayoutControls();
    m_cancelButton->setFocus();
    PostUserEvent(m_owner, kSignIn);
}

void CSignInForm::OnCancelClicked() {
    // The form returns to idle at once, and the owner is told to stop through kCancel.
    m_signingIn = false;
    LayoutControls();
    PostUserEvent(m_owner, kCancel);
}

void CSignInForm::OnSignedIn() {
    // Remembers who signed in, for the account-change check in OnSignInClicked.
    m_signedInAccount = m_account->text();
    SettingsStore& settings = Settings();
    const bool saveAccount = m_saveAccount->isChecked();
    const bool savePassword = m_savePassword->isChecked();
    settings.Set(Key::kSaveAccount, saveAccount ? 1 : 0);
    settings.Set(Key::kSavePassword, savePassword ? 1 : 0);
    // Unticked boxes clear the fields, so what is stored next is empty; an unsaved account means
    // no password is kept either.
    if (!saveAccount)
        m_account->clear();
    if (!saveAccount || !savePassword)
        m_password->clear();
    settings.Set(Key::kAccount, m_account->text());
    // This is called on every successful sign-in, with the field contents as left above.
    RememberPassword(m_account->text(), m_password->text());
}

void CSignInForm::OnReturnPressed() {
    QWidget* focus = focusWidget();
    // A focused, visible button is clicked here because the event filter keeps Enter from reaching
    // it.
    if (focus == m_signInButton && m_signInButton->isVisible()) {
        if (m_signInButton->isEnabled())
            m_signInButton->click();
        return;
    }
    if (focus == m_cancelButton && m_cancelButton->isVisible()) {
        m_cancelButton->click();
        return;
    }
    // With any other focus, Enter signs in when the form is idle and both fields are filled.
    if (!m_signingIn && !m_account->text().isEmpty() && !m_password->text().isEmpty())
        OnSignInClicked();
}

void CSignInForm::OnEscapePressed() {
    // Without an owner, Escape does nothing. Closing a window is queued, so it runs after this key
    // event has been handled rather than inside it.
    if (!m_owner)
        return;
    // The owner closes as if its close box was pressed: a window through
    // close() (which runs its closeEvent), any other owner gets a Close event.
    if (auto* window = qobject_cast<QWidget*>(m_owner.data()))
        QMetaObject::invokeMethod(
            window, [window] { window->close(); }, Qt::QueuedConnection);
    else
        QCoreApplication::postEvent(m_owner, new QCloseEvent);
}

void CSignInForm::customEvent(QEvent* event) {
    UserEvent* ue = AsUserEvent(event);
    if (!ue)
        return QWidget::customEvent(event);
    switch (ue->code()) {
        // Puts the form in the connecting state, as OnSignInClicked does.
        case kSignIn:
            m_message->clear();
            m_signingIn = true;
            LayoutControls();
            break;
        // Back to idle, with the entry controls shown again.
        case kSignInFailed:
            m_signingIn = false;
            LayoutControls();
            // The cancel button that had the focus is hidden now.
            (m_account->text().isEmpty() ? m_account : m_password)->setFocus();
            break;
        // The account and password are saved only on success.
        case kSignedIn:
            OnSignedIn();
            break;
        default:
            break;
    }
}

void CSignInForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The whole layout depends on the size, so it is redone on every resize.
    LayoutControls();
}

void CSignInForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Caps Lock may have changed while the form was hidden.
    UpdateCapsLock();
}

void CSignInForm::keyPressEvent(QKeyEvent* event) {
    // This is reached through the event filter for keys pressed in children, and directly when the
    // form itself has focus.
    if (IsEnter(event->key())) {
        OnReturnPressed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        OnEscapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CSignInForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Caps Lock is checked on both press and release of its key, and on every focus
            // change, so a toggle made elsewhere is caught.
            if (key->key() == Qt::Key_CapsLock)
                UpdateCapsLock();
            // Enter and Escape belong to the form, not to the focused
            // control (a focused button would otherwise press itself).
            if (IsEnter(key->key()) || key->key() == Qt::Key_Escape) {
                keyPressEvent(key);
                return true;
            }
            break;
        }
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock)
                UpdateCapsLock();
            break;
        case QEvent::FocusIn:
            UpdateCapsLock();
            break;
        default:
            break;
    }
    // Other events continue to their target unchanged.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillon

// Xlib's headers define macros (KeyPress, Bool, Status ...) that clash with
// Qt's names, so they come last and only this function sees them.
#include <X11/XKBlib.h>
#include <QGuiApplication>

namespace quillon {
namespace {

bool KeyboardCapsLockOn() {
    // This works only with an X11 connection; on any other platform, or without an application,
    // the answer is false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    // The atom is interned on the first call only, against the display seen then.
    static const Atom capsLock = XInternAtom(display, "Caps Lock", False);
    int on = 0;
    // A failed query, such as no indicator of that name, counts as off.
    if (!XkbGetNamedIndicator(display, capsLock, nullptr, &on, nullptr, nullptr))
        return false;
    return on != 0;
}

}  // namespace
}  // namespace quillon
