/*
 * Implements the notice for a contact who has the user on their list. Text and menu are built from
 * the names copied at construction. A menu command goes to ListCommands once and then posts the
 * notice's own removal to the owner.
 */
#include "contacts/CMsgRL.h"

#include "contacts/DisplayName.h"
#include "contacts/ListCommands.h"

namespace quillon {

CMsgRL::CMsgRL(QString account, QString friendlyName, QString customName, ListCommands& commands,
               QObject* owner)
    : m_account(std::move(account)),
      m_friendlyName(std::move(friendlyName)),
      m_customName(std::move(customName)),
      m_commands(commands),
      m_owner(owner) {}

// A temporary record is built from the copies, so the name follows whatever name mode is current
// each time it is asked for.
QString CMsgRL::DisplayedName() const {
    ContactRecord names;
    names.friendlyName = m_friendlyName;
    names.customName = m_customName;
    return DisplayName(names, CurrentNameMode());
}

QString CMsgRL::Text() const {
    return QStringLiteral("<%1> %2").arg(m_account, DisplayedName());
}

QList<NoticeMenuEntry> CMsgRL::ContextMenu() const {
    // The account and the displayed name come first, with command 0, followed by an empty entry
    // and then the two commands.
    return {
        {m_account, 0, false},
        {DisplayedName(), 0, false},
        {},
        {QStringLiteral("친구 등록"), kCommandAddFriend, true},
        {QStringLiteral("차단"), kCommandBlock, true},
    };
}

void CMsgRL::OnCommand(int command) {
    // The removal is posted: this runs inside the notice's own menu handling.
    if (m_answered)
        return;
    if (command == kCommandAddFriend) {
        // Adding a friend puts the account on FL with group "0" and also on AL; blocking puts it
        // on BL only.
        m_commands.AddContact(QStringLiteral("FL"), m_account, QStringLiteral("0"));
        m_commands.AddContact(QStringLiteral("AL"), m_account, QString());
    } else if (command == kCommandBlock) {
        m_commands.AddContact(QStringLiteral("BL"), m_account, QString());
    } else {
        // Any other command leaves the notice unanswered, and no removal is posted.
        return;
    }
    m_answered = true;
    if (m_owner)
        PostUserEvent(m_owner, kRemoveNotice, QVariant::fromValue(static_cast<CMsgWnd*>(this)));
}

}  // namespace quillon
