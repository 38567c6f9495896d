#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "net/Presence.h"

namespace quillon {

// The server's lists, as bits of a contact's list set (LST carries the set as
// a number).
enum ListBit : int {
    kListFL = 1,  // forward list: the user's contacts
    kListAL = 2,  // allow list
    kListBL = 4,  // block list
    kListRL = 8,  // reverse list: the contact has the user on their list
};

// What the list, group and presence lines of a signed-in session say, read
// from the texts SOCK_NS delivers for them. Words are separated by any run of
// blanks, CR and LF; names have "%20" turned into spaces. Each parser gives
// nothing for a text that lacks a word it needs.

// LST: account, name, list number, optionally the group ids.
struct ListEntry {
    QString account;
    QString friendlyName;
    int lists = 0;         // only the four list bits
    QStringList groupIds;  // each once, in the order given
};
std::optional<ListEntry> ParseListEntry(const QString& text);

// LSG (id, name), ADG (name, id) and REG (id, name).
struct GroupEntry {
    QString id;
    QString name;
};
std::optional<GroupEntry> ParseGroupEntry(const QString& text);
std::optional<GroupEntry> ParseGroupAdded(const QString& text);
std::optional<GroupEntry> ParseGroupRenamed(const QString& text);
// RMG: the group id.
std::optional<QString> ParseGroupRemoved(const QString& text);

// ILN and NLN: status, account, optionally the name; FLN: the whole line, so
// its command word reads as the status.
struct PresenceChange {
    std::optional<Presence> status;  // nothing for a code this program does not know
    QString account;
    QString friendlyName;  // empty when there is none, and always when offline
};
std::optional<PresenceChange> ParsePresence(const QString& text);

// ADD: list, version, account, optionally the name and the group id.
// REM: list, version, account, optionally the group id.
struct ListChange {
    ListBit list = kListFL;
    QString account;
    QString friendlyName;  // ADD only: the account when the line names none
    QString groupId;       // "0" when the line names none
};
// Nothing, too, for a list this program does not know.
std::optional<ListChange> ParseListAdd(const QString& text);
std::optional<ListChange> ParseListRemove(const QString& text);

}  // namespace quillon
