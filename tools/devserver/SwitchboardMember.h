#pragma once

#include <QByteArray>
#include <QString>

namespace quillon::devserver {

// Someone in a switchboard conversation: a client connection, or a contact the
// server plays itself.
class SwitchboardMember {
  public:
    virtual ~SwitchboardMember() = default;

    virtual QString account() const = 0;
    // The friendly name as the wire carries it (UTF-8, blanks as %20).
    virtual QByteArray wireName() const = 0;
    // People keep a conversation alive; a server-side contact alone does not.
    virtual bool isPerson() const { return true; }

    // A line from the switchboard: JOI, BYE, a command's answer.
    virtual void deliverLine(const QByteArray& line) = 0;
    // Another member's message: the MSG line naming the sender, and its payload.
    virtual void deliverMessage(const SwitchboardMember& sender, const QByteArray& line,
                                const QByteArray& payload) = 0;
};

}  // namespace quillon::devserver
