#include "contacts/CMsgRL.h"

#include "contacts/DisplayName.h"
#include "contacts/ListCommands.h"

namespace quillon {

CMsgRL::CMsgRL(QString account, QString friendlyName, QString customName, ListCommands& commands,
               QObject* owner)
    : account_(std::move(account)),
      friendlyName_(std::move(friendlyName)),
      customName_(std::move(customName)),
      commands_(commands),
      owner_(owner) {}

QString CMsgRL::DisplayedName() const {
    ContactRecord names;
    names.friendlyName = friendlyName_;
    names.customName = customName_;
    return DisplayName(names, CurrentNameMode());
}

QString CMsgRL::Text() const {
    return QStringLiteral("<%1> %2").arg(account_, DisplayedName());
}

QList<NoticeMenuEntry> CMsgRL::ContextMenu() const {
    return {
        {account_, 0, false},
        {DisplayedName(), 0, false},
        {},
        {QStringLiteral("친구 등록"), kCommandAddFriend, true},
        {QStringLiteral("차단"), kCommandBlock, true},
    };
}

void CMsgRL::OnCommand(int command) {
    // The removal is posted: this runs inside the notice's own menu handling.
    if (answered_)
        return;
    if (command == kCommandAddFriend) {
        commands_.AddContact(QStringLiteral("FL"), account_, QStringLiteral("0"));
        commands_.AddContact(QStringLiteral("AL"), account_, QString());
    } else if (command == kCommandBlock) {
        commands_.AddContact(QStringLiteral("BL"), account_, QString());
    } else {
        return;
    }
    answered_ = true;
    if (owner_)
        PostUserEvent(owner_, kRemoveNotice, QVariant::fromValue(static_cast<CMsgWnd*>(this)));
}

}  // namespace quillon
