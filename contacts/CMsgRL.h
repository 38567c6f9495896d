#pragma once

#include <QPointer>
#include <QString>

#include "net/CMsgWnd.h"

namespace quillon {

class ListCommands;

// The notice for a contact who has the user on their list while the user has
// not answered: "<account> name", with a context menu to add the contact as a
// friend or to block them. Either command asks the owner to remove the notice
// (kRemoveNotice); the owner compares the address with the notices it holds.
//
// The notice keeps its own copy of the names, so it stays valid when the
// contact records are gone. `commands` must outlive it.
class CMsgRL final : public CMsgWnd {
  public:
    static constexpr int kCommandAddFriend = 32821;
    static constexpr int kCommandBlock = 32822;

    CMsgRL(QString account, QString friendlyName, QString customName, ListCommands& commands,
           QObject* owner);

    QString ClassName() const override { return QStringLiteral("CMsgRL"); }
    QString Text() const override;
    QList<NoticeMenuEntry> ContextMenu() const override;
    void OnCommand(int command) override;

    const QString& Account() const { return m_account; }

  private:
    QString DisplayedName() const;

    QString m_account;
    QString m_friendlyName;
    QString m_customName;
    ListCommands& m_commands;
    QPointer<QObject> m_owner;
    bool m_answered = false;
};

}  // namespace quillon
