#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/EventCode.h"

namespace quillon {

// Base of every object handed over with a posted event (notices, pop-up items
// ...). The event owns it until a receiver takes it; an event that is never
// handled frees it with itself.
class EventObject {
  public:
    virtual ~EventObject() = default;
};

// The one event every object uses to report to its owner: a code and a value.
// Sent events run the receiver's handler now and carry its result back; posted
// events are queued on the receiver's thread and own their data.
class UserEvent final : public QEvent {
  public:
    static QEvent::Type Type();

    UserEvent(EventCode code, QVariant data, bool posted);
    UserEvent(EventCode code, std::unique_ptr<EventObject> object);
    ~UserEvent() override;

    EventCode code() const { return m_code; }
    bool posted() const { return m_posted; }
    const QVariant& data() const { return m_data; }
    QString text() const { return m_data.toString(); }

    // Non-owning access to the handed-over object, and taking ownership of it.
    EventObject* object() const { return m_object.get(); }
    template <class T>
    std::unique_ptr<T> takeObject() {
        if (auto* typed = dynamic_cast<T*>(m_object.get())) {
            m_object.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }

    void setResult(QVariant result) { m_result = std::move(result); }
    const QVariant& result() const { return m_result; }

  private:
    EventCode m_code;
    bool m_posted;
    QVariant m_data;
    std::unique_ptr<EventObject> m_object;
    QVariant m_result;
};

// Runs the receiver's handler now and returns its result. Called from another
// thread, it blocks until the receiver's thread has handled the event; it
// returns an invalid value when the receiver is gone or its thread has no
// running event loop to answer.
QVariant SendUserEvent(QObject* receiver, EventCode code, const QVariant& data = {});

// Queues the event on the receiver's thread.
void PostUserEvent(QObject* receiver, EventCode code, const QVariant& data = {});
void PostUserEvent(QObject* receiver, EventCode code, std::unique_ptr<EventObject> object);

// The user event inside a QEvent, or null.
inline UserEvent* AsUserEvent(QEvent* event) {
    return event && event->type() == UserEvent::Type() ? static_cast<UserEvent*>(event) : nullptr;
}

}  // namespace quillon
