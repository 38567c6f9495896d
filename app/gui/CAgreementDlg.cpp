/*
 * Shows the agreement text in a rich view, built from styled pieces, with a check box and a
 * confirm button below it. The box starts ticked only when the stored agreement equals the running
 * version. Confirming stores that version or an empty string and accepts the dialog in both cases,
 * so the caller reads Agreed() or the setting. resizeEvent places the controls by hand, with the
 * text above a fixed bottom strip.
 */
#include "app/gui/CAgreementDlg.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/ProgramVersion.h"
#include "markup/gui/CRichView.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// The strip under the text that holds the box and the button.
constexpr int kBottomStrip = 41;

const QString kDisclaimer = QStringLiteral(
    "이 프로그램은 메신저 서비스에 접속하는 비공식 클라이언트이며, 서비스를 "
    "운영하는 회사와는 관계가 없습니다.\n\n"
    "이 프로그램은 있는 그대로 제공됩니다. 프로그램을 사용하면서 생기는 "
    "어떠한 문제나 손해에 대해서도 제작자는 책임을 지지 않습니다.\n\n"
    "대화 기록과 설정은 이 컴퓨터에만 저장됩니다. 저장해 둔 비밀번호는 "
    "암호화된 것이 아니라 알아보기 어렵게 섞어 둔 것이므로, 여럿이 함께 쓰는 "
    "컴퓨터에서는 비밀번호를 저장하지 마십시오.\n\n"
    "위 내용에 동의하시면 아래의 상자를 선택하고 \"확 인\"을 눌러 주십시오.\n");

}  // namespace

CAgreementDlg::CAgreementDlg(QWidget* parent)
    : QDialog(parent),
      m_view(new CRichView(this)),
      m_agree(new QCheckBox(QStringLiteral("상기 내용에 동의 합니다."), this)),
      m_confirm(new QPushButton(QStringLiteral("확 인"), this)) {
    setWindowTitle(QStringLiteral("Agreement"));
    m_view->setObjectName(QStringLiteral("agreementText"));
    m_agree->setObjectName(QStringLiteral("agree"));
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setDefault(true);

    m_view->setReadOnly(true);
    // Each attribute string is set just before the text it is meant to style.
    m_view->SetAttributes(QStringLiteral("leftmargin=50 color=black size=9"));
    m_view->AppendText(QStringLiteral("\n안녕하세요.\n\n"));
    m_view->SetAttributes(QStringLiteral("bold=1"));
    m_view->AppendText(QStringLiteral("quillon "));
    m_view->SetAttributes(QStringLiteral("bold=0 color=gray"));
    m_view->AppendText(QStringLiteral("(ver %1)").arg(ProgramVersion()));
    m_view->SetAttributes(QStringLiteral("color=black"));
    m_view->AppendText(QStringLiteral("\n\n") + kDisclaimer);
    m_view->SetAttributes(QStringLiteral("align=center"));
    m_view->AppendText(QStringLiteral("\n%1 \u2122\n").arg(MakerAddress()));
    // Scrolls back after the last append so the dialog opens on the greeting rather than on the
    // end of the text.
    m_view->ScrollToTop();
    // An exact match with the running version is needed, so agreement is asked again whenever the
    // version changes.
    m_agree->setChecked(Settings().Get(Key::kAgreement) == ProgramVersion());

    connect(m_confirm, &QPushButton::clicked, this, [this] { OnConfirm(); });
    resize(440, 360);
}

QString CAgreementDlg::MakerAddress() {
    return QStringLiteral("https://quillon.example.org");
}

bool CAgreementDlg::Agreed() const {
    return m_agree->isChecked();
}

void CAgreementDlg::OnConfirm() {
    Settings().Set(Key::kAgreement, Agreed() ? ProgramVersion() : QString());
    accept();
}

void CAgreementDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The text fills everything above the 41-pixel strip. A dialog shorter than the strip gives
    // the text zero height rather than a negative one.
    m_view->setGeometry(0, 0, w, qMax(0, h - kBottomStrip));
    const QSize box = m_agree->sizeHint();
    const QSize button(qMax(75, m_confirm->sizeHint().width()), 23);
    const int middle = h - kBottomStrip / 2;
    m_agree->setGeometry(10, middle - box.height() / 2, box.width(), box.height());
    m_confirm->setGeometry(w - 10 - button.width(), middle - button.height() / 2, button.width(),
                           button.height());
}

}  // namespace quillon
