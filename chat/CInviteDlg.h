#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace quillon {

class ContactModel;
class Conversation;

// "친구초대": the contacts that are online and not yet in the conversation,
// several of which may be picked. On OK each pick is called in at once when
// the switchboard is connected, or listed so that the switchboard, asked for
// here when there is none, calls it once it is there.
class CInviteDlg final : public QDialog {
  public:
    CInviteDlg(const ContactModel& contacts, Conversation& conversation, QWidget* parent = nullptr);

    QListWidget& List() { return *m_list; }
    // The accounts offered, in list order.
    QStringList Accounts() const;

    void accept() override;

  private:
    const ContactModel& m_contacts;
    Conversation& m_conversation;
    QListWidget* m_list = nullptr;
};

}  // namespace quillon
