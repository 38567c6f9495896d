#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

#include "contacts/ContactRecord.h"
#include "net/NsRecords.h"
#include "platform/EventCode.h"
#include "platform/Ticks.h"

namespace quillon {

class ContactTreeSink;
class ListCommands;
class PresenceObserver;

// The signed-in user's contact list for one session: contacts, groups and the
// names the user gave to contacts. It is fed what the notification session
// reports (LST, LSG, ILN, NLN, FLN, ADD, REM, ADG, RMG, REG), keeps the tree
// in step with it and tells the owner (the session) what the user should
// see, with these events:
//
//   'ALRM' posted, a PopupItem: a contact signed in or out. Clicking the
//          sign-in pop-up sends the owner 'CALL' with the account.
//   'CALL' sent, the account as text: open a conversation with that contact
//          (a booked call whose contact came online). The handler looks the
//          record up with Find(), which may fail once the session has ended.
//   11     posted, a CMsgRL: add the notice to the notice strip.
//
// Settings are read when they are used: NAME_TYPE, NOTI_LOGIN, NOTI_LOGOFF,
// GROUP_EXPAND and EXPAND, all in CONFIG. The tree's arrangement
// (GROUP_TYPE and GROUP_OFFLINE) is read when the tree is built, at SYN and
// at Rebuild() (or at the first event of a session without them), and kept
// until the next build: a tree is arranged one way throughout, and a contact
// placed costs no reading of the settings.
//
// Texts that do not carry the words an event needs change nothing; so do
// events for accounts without a record, except ADD to FL or RL.
class ContactModel final {
  public:
    enum : EventCode {
        kAddNotice = 11,
        kAlarm = EV("ALRM"),
        kCall = EV("CALL"),
    };

    // `tree`, `commands` and `clock` must outlive the model.
    ContactModel(ContactTreeSink& tree, ListCommands& commands, QObject* owner,
                 const Clock& clock = Clock::System());
    ~ContactModel();

    ContactModel(const ContactModel&) = delete;
    ContactModel& operator=(const ContactModel&) = delete;

    // Conversations follow presence through this; null (the default) for none.
    void SetPresenceObserver(PresenceObserver* observer) { m_observer = observer; }
    // Where the custom-name files live; the program's own directory by default.
    void SetCustomNameDir(const QString& dir) { m_customNameDir = dir; }

    // Applies one notification-session event (SYN, LST, LSG, ILN, NLN, FLN,
    // ADD, REM, ADG, RMG, REG) with the text the session delivered, read by
    // the parsers of NsRecords.h; false for any other code.
    bool ApplySessionEvent(EventCode code, const QString& text);

    // The same events, read already.
    void OnListEntry(const ListEntry& entry);                       // LST
    void OnGroupEntry(const GroupEntry& group);                     // LSG
    void OnPresence(EventCode code, const PresenceChange& change);  // ILN, NLN, FLN
    void OnListAdd(const ListChange& change);                       // ADD
    void OnListRemove(const ListChange& change);                    // REM
    void OnGroupAdded(const GroupEntry& group);                     // ADG
    void OnGroupRemoved(const QString& groupId);                    // RMG
    void OnGroupRenamed(const GroupEntry& group);                   // REG

    // SYN: the fixed groups of the arrangement in use.
    void ShowFixedGroups();
    // After GROUP_TYPE or GROUP_OFFLINE changed: the tree from scratch.
    void Rebuild();

    QString LookUpCustomName(const QString& account) const;
    // An empty name removes the user's name for the contact. Once
    // LoadCustomNames has named the signed-in account, the file is saved at
    // once, so a crash loses no name given or cleared.
    void SetCustomName(const QString& account, const QString& name);
    void SetBookedCall(const QString& account, bool booked);

    // At sign-in: `account` is the signed-in user, whose file the names go
    // to. Reads nothing when NAME_TYPE (default 1) is 0, as the names are then
    // never shown.
    bool LoadCustomNames(const QString& account);
    // At the session reset, before Clear(), and after each SetCustomName.
    // Writes nothing when there are no names and no file to clear.
    bool SaveCustomNames(const QString& account);

    // Session reset: every tree item, record, group and custom name goes.
    void Clear();

    ContactRecord* Find(const QString& account);
    const ContactRecord* Find(const QString& account) const;
    const ContactMap& Contacts() const { return m_contacts; }
    const GroupMap& Groups() const { return m_groups; }
    const CustomNameMap& CustomNames() const { return m_customNames; }

    // Time of the last presence event, for the keep-alive; the owner also
    // marks other server traffic with MarkPresenceTick().
    quint64 LastPresenceTick() const { return m_lastPresenceTick; }
    void MarkPresenceTick() { m_lastPresenceTick = m_clock.Now(); }

  private:
    ContactRecord& NewRecord(const QString& account, const QString& friendlyName);
    // Brings the contact's tree items in line with where the arrangement puts
    // it now: stale items deleted, missing ones inserted, the rest redrawn.
    // `formerGroups` are groups it may have just left; `shownNowhere` says it
    // has no items yet (a record just made).
    void Place(const ContactRecord& record, const QStringList& formerGroups = {},
               bool shownNowhere = false);
    struct Arrangement {
        int sortMode = 0;
        bool offlineTogether = false;
    };
    Arrangement ReadArrangement();
    const Arrangement& InUse();
    void PostNotice(const ContactRecord& record);
    void PostPopup(const ContactRecord& record, bool signedIn);

    ContactTreeSink& m_tree;
    ListCommands& m_commands;
    QPointer<QObject> m_owner;
    const Clock& m_clock;
    PresenceObserver* m_observer = nullptr;
    QString m_customNameDir;

    std::optional<Arrangement> m_arrangement;
    ContactMap m_contacts;
    GroupMap m_groups;
    CustomNameMap m_customNames;
    // Whether this session read the custom-name file; if not, saving keeps
    // the names already in it.
    bool m_customNamesRead = false;
    // Names cleared this session: a file that was not read loses them too.
    std::set<QString> m_clearedNames;
    // The signed-in account whose file SetCustomName saves; empty until known.
    QString m_customNameAccount;
    quint64 m_lastPresenceTick = 0;
};

}  // namespace quillon
