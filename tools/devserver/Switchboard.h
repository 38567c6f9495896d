#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace quillon::devserver {

class SwitchboardMember;

// One conversation: its session id and who is in it, in the order they came.
// Members are not owned, except server-side contacts made children of the room.
class Switchboard : public QObject {
  public:
    Switchboard(const QByteArray& sessionId, QObject* parent = nullptr);
    ~Switchboard() override;

    QByteArray sessionId() const { return m_sessionId; }
    const QList<SwitchboardMember*>& members() const { return m_members; }
    bool contains(const QString& account) const;
    // No person is left; the room takes nobody in any more and is about to go.
    bool isClosed() const { return m_closed; }

    // Told once, when the last person has left.
    std::function<void(Switchboard*)> onEmpty;

    // The others get JOI.
    void join(SwitchboardMember* member);
    // The others get BYE. Nothing happens for one who is not in the room.
    void leave(SwitchboardMember* member);
    // `payload` from `sender` to every other member; returns how many it reached.
    int relay(const SwitchboardMember& sender, const QByteArray& payload);

  private:
    QByteArray m_sessionId;
    QList<SwitchboardMember*> m_members;
    bool m_closed = false;
};

}  // namespace quillon::devserver
