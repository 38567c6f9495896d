/*
 * Provides a one-line input dialog whose title, prompt and first text come from virtual
 * operations, plus Ask(), which runs one with fixed strings. The constructor only builds the
 * controls. Prepare reads the virtual operations later, because inside the base constructor they
 * would resolve to CInputDlg's own placeholders. accept() copies the edit field into Text() before
 * closing, so a rejected dialog keeps the first text.
 */
#include "app/gui/CInputDlg.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/DialogSeam.h"

namespace quillon {

namespace {

// The questions of Ask(): title, prompt and first text given by the caller.
class FixedInputDlg final : public CInputDlg {
  public:
    FixedInputDlg(QWidget* parent, QString title, QString prompt, QString text)
        : CInputDlg(parent),
          m_title(std::move(title)),
          m_prompt(std::move(prompt)),
          m_text(std::move(text)) {}

  protected:
    QString title() const override { return m_title; }
    QString prompt() const override { return m_prompt; }
    QString initialText() const override { return m_text; }

  private:
    QString m_title;
    QString m_prompt;
    QString m_text;
};

}  // namespace

CInputDlg::CInputDlg(QWidget* parent)
    : QDialog(parent), m_promptLabel(new QLabel(this)), m_edit(new QLineEdit(this)) {
    m_promptLabel->setObjectName(QStringLiteral("prompt"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_promptLabel->setWordWrap(true);
    m_promptLabel->setBuddy(m_edit);

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CInputDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CInputDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    // Wide enough for a Korean prompt on one line, and for typing an account.
    setMinimumWidth(320);
}

CInputDlg::~CInputDlg() = default;

// These placeholders are shown when a subclass does not override the operations.
QString CInputDlg::title() const {
    return QStringLiteral("Title");
}

QString CInputDlg::prompt() const {
    return QStringLiteral("Message");
}

QString CInputDlg::initialText() const {
    return QStringLiteral("Text");
}

// The flag lets the explicit call in Ask() and the one from showEvent both happen while the
// filling runs once, so a later show does not overwrite what the user typed.
void CInputDlg::Prepare() {
    if (m_prepared)
        return;
    m_prepared = true;
    setWindowTitle(title());
    m_prompt = prompt();
    m_text = initialText();
    m_promptLabel->setText(m_prompt);
    m_edit->setText(m_text);
    // The text is selected so that typing replaces the suggested text.
    m_edit->selectAll();
    m_edit->setFocus();
    adjustSize();
}

void CInputDlg::showEvent(QShowEvent* event) {
    Prepare();
    QDialog::showEvent(event);
}

void CInputDlg::accept() {
    m_text = m_edit->text();
    QDialog::accept();
}

std::optional<QString> CInputDlg::Ask(QWidget* parent, const QString& title, const QString& prompt,
                                      const QString& text) {
    // The dialog lives on the stack and is destroyed on return, so Text() is copied into the
    // result first.
    FixedInputDlg dialog(parent, title, prompt, text);
    dialog.Prepare();
    // Any result other than Accepted yields nothing.
    if (RunDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.Text();
}

}  // namespace quillon
