/*
 * Builds a multi-select list of the contacts that are online and not yet in the conversation, each
 * row holding its account under a private item role. On accept, each selected row is looked up
 * again in the contact model. While the session is connected the pick is invited at once;
 * otherwise it is added as a participant, and a switchboard is requested when none exists or is
 * pending. Accounts() reads the stored accounts back in row order.
 */
#include "chat/CInviteDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "contacts/ContactModel.h"
#include "contacts/DisplayName.h"
#include "conv/Conversation.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

// Holds the bare account on each row, so the code never has to parse it back out of the "name
// <account>" label.
constexpr int kAccountRole = Qt::UserRole + 1;

}  // namespace

CInviteDlg::CInviteDlg(const ContactModel& contacts, Conversation& conversation, QWidget* parent)
    : QDialog(parent), m_contacts(contacts), m_conversation(conversation) {
    setObjectName(QStringLiteral("inviteDialog"));
    if (const Participant* first = conversation.FirstParticipant())
        setWindowTitle(first->friendlyName);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("inviteList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("초대할 대화 상대"));
    // Rows are 15 pixels at a 9-point font and grow by a larger font's extra
    // height, so no name is cut.
    QFont reference = m_list->font();
    reference.setPointSize(9);
    // Example: if the list font is 12 pixels taller than a 9-point font, rows are 27 pixels;
    // smaller fonts keep the 15-pixel minimum through qMax.
    const int rowHeight =
        15 + qMax(0, m_list->fontMetrics().height() - QFontMetrics(reference).height());
    const int mode = CurrentNameMode();
    const ParticipantMap& present = conversation.Participants();
    for (const auto& [account, record] : contacts.Contacts()) {
        // count() tests whether the account is a key of the participant map, so present
        // participants are left out.
        if (!record->IsOnline() || present.count(account))
            continue;
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 <%2>").arg(DisplayName(*record, mode), account), m_list);
        item->setData(kAccountRole, account);
        item->setSizeHint(QSize(0, rowHeight));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The dialog's own words, whatever language the toolkit speaks.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CInviteDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CInviteDlg::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CInviteDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(260, 300);
}

QStringList CInviteDlg::Accounts() const {
    QStringList accounts;
    for (int row = 0; row < m_list->count(); ++row)
        accounts << m_list->item(row)->data(kAccountRole).toString();
    return accounts;
}

void CInviteDlg::accept() {
    // Read once before the loop, so every pick in one accept takes the same path.
    const bool connected = m_conversation.Session().IsConnected();
    bool listed = false;
    for (const QListWidgetItem* item : m_list->selectedItems()) {
        // The contact may have gone offline, or the list may have ended,
        // while the dialog was open.
        const ContactRecord* record = m_contacts.Find(item->data(kAccountRole).toString());
        if (!record || !record->IsOnline())
            continue;
        if (connected) {
            // A failed invite is only traced; the other picks are still handled and the dialog
            // still closes.
            if (!m_conversation.Invite(record->account))
                DebugTrace(QStringLiteral("CInviteDlg: call %1 failed\n").arg(record->account));
            // Skips setting `listed`, so picks invited directly never trigger a switchboard
            // request.
            continue;
        }
        m_conversation.AddParticipant(
            Participant{record->account, record->friendlyName, record->customName, record->status});
        listed = true;
    }
    // Without a switchboard the picks wait for one; the log-in calls them all.
    if (listed && !m_conversation.HasSwitchboard() && !m_conversation.IsAwaitingSwitchboard())
        m_conversation.RequestSwitchboard();
    // Closes with the Accepted result even when no pick could be acted on.
    QDialog::accept();
}

}  // namespace quillon
