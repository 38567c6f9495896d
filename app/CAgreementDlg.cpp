/*
 * Shows a read-only greeting with the program version, a check box and a confirm button, and
 * records the user's agreement in the settings. The box starts ticked only when CONFIG / AGREEMENT
 * already holds the running version, so agreement is asked again after every version change.
 * Confirming writes that version, or an empty string, and accepts the dialog either way.
 * resizeEvent places the three controls by hand.
 */
#include "app/CAgreementDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextBrowser>

#include "app/ProgramVersion.h"
#include "app/SettingsStore.h"

namespace quillon {

namespace {

const QString kConfig = QStringLiteral("CONFIG");
const QString kAgreement = QStringLiteral("AGREEMENT");

// The strip under the text that holds the box and the button.
constexpr int kBottomStrip = 41;

}  // namespace

CAgreementDlg::CAgreementDlg(QWidget* parent)
    : QDialog(parent),
      m_view(new QTextBrowser(this)),
      m_agree(new QCheckBox(QStringLiteral("상기 내용에 동의 합니다."), this)),
      m_confirm(new QPushButton(QStringLiteral("확 인"), this)) {
    setWindowTitle(QStringLiteral("Agreement"));
    m_view->setObjectName(QStringLiteral("agreementText"));
    m_agree->setObjectName(QStringLiteral("agree"));
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setDefault(true);

    m_view->setReadOnly(true);
    m_view->setPlainText(
        QStringLiteral("\n안녕하세요.\n\nquillon (ver %1)\n").arg(ProgramVersion()));
    m_agree->setChecked(Settings().GetString(kConfig, kAgreement) == ProgramVersion());

    connect(m_confirm, &QPushButton::clicked, this, [this] { OnConfirm(); });
    resize(420, 320);
}

bool CAgreementDlg::Agreed() const {
    return m_agree->isChecked();
}

void CAgreementDlg::OnConfirm() {
    Settings().SetString(kConfig, kAgreement, Agreed() ? ProgramVersion() : QString());
    accept();
}

void CAgreementDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_view->setGeometry(0, 0, w, qMax(0, h - kBottomStrip));
    const QSize box = m_agree->sizeHint();
    const QSize button(qMax(75, m_confirm->sizeHint().width()), 23);
    // The centre line of the bottom strip: at 420×320, middle is 320 - 20 = 300, so the 23-pixel
    // button spans 289 to 312 and starts at x 420 - 10 - 75 = 335.
    const int middle = h - kBottomStrip / 2;
    m_agree->setGeometry(10, middle - box.height() / 2, box.width(), box.height());
    m_confirm->setGeometry(w - 10 - button.width(), middle - button.height() / 2, button.width(),
                           button.height());
}

}  // namespace quillon
