#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

#include "net/SOCK_CLIENT.h"
#include "platform/UserEvent.h"

namespace quillon {

// A protocol session: the framed connection, the transaction counter and the
// owner that receives the session's events.
class SOCK_SESSION : public SOCK_CLIENT {
  public:
    explicit SOCK_SESSION(QObject* owner = nullptr, int capacity = kDefaultCapacity)
        : SOCK_CLIENT(capacity), m_owner(owner) {}

    void SetOwner(QObject* owner) { m_owner = owner; }
    QObject* Owner() const { return m_owner; }

    int TransactionId() const { return m_trId; }
    void SetTransactionId(int id) { m_trId = id; }
    // The id for the next command: the current value, then the counter moves on.
    int NextTrId() { return m_trId++; }

  protected:
    QVariant SendEvent(EventCode code, const QVariant& data = {}) {
        return SendUserEvent(m_owner, code, data);
    }
    void PostEvent(EventCode code, const QVariant& data = {}) {
        PostUserEvent(m_owner, code, data);
    }
    void PostEvent(EventCode code, std::unique_ptr<EventObject> object) {
        PostUserEvent(m_owner, code, std::move(object));
    }

  private:
    int m_trId = 0;
    QPointer<QObject> m_owner;
};

}  // namespace quillon
