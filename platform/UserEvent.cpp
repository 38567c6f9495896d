/*
 * Wraps application codes in one registered QEvent type and delivers them to a receiver.
 * SendUserEvent delivers synchronously and returns the result, while PostUserEvent queues a heap
 * event.
 */
#include "platform/UserEvent.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace quillon {

// Registered on the first call; every UserEvent shares this type, and receivers tell them apart by
// code.
QEvent::Type UserEvent::Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

UserEvent::UserEvent(EventCode code, QVariant data, bool posted)
    : QEvent(Type()), m_code(code), m_posted(posted), m_data(std::move(data)) {}

UserEvent::UserEvent(EventCode code, std::unique_ptr<EventObject> object)
    : QEvent(Type()), m_code(code), m_posted(true), m_object(std::move(object)) {}

UserEvent::~UserEvent() = default;

QVariant SendUserEvent(QObject* receiver, EventCode code, const QVariant& data) {
    if (!receiver)
        return {};
    if (receiver->thread() == QThread::currentThread()) {
        UserEvent event(code, data, false);
        QCoreApplication::sendEvent(receiver, &event);
        return event.result();
    }
    // From a worker thread: hand the call to the receiver's thread and wait.
    QPointer<QObject> guard(receiver);
    QVariant result;
    // Blocks until the receiver's thread runs the lambda, which is why capturing data and result
    // by reference is sound. A receiver deleted in between leaves the guard null, and an empty
    // QVariant is returned.
    QMetaObject::invokeMethod(
        receiver,
        [guard, code, &data, &result] {
            if (!guard)
                return;
            UserEvent event(code, data, false);
            QCoreApplication::sendEvent(guard.data(), &event);
            result = event.result();
        },
        Qt::BlockingQueuedConnection);
    return result;
}

void PostUserEvent(QObject* receiver, EventCode code, const QVariant& data) {
    // Qt's queue takes ownership of the event and deletes it after delivery; a null receiver posts
    // nothing.
    if (receiver)
        QCoreApplication::postEvent(receiver, new UserEvent(code, data, true));
}

void PostUserEvent(QObject* receiver, EventCode code, std::unique_ptr<EventObject> object) {
    if (receiver)
        QCoreApplication::postEvent(receiver, new UserEvent(code, std::move(object)));
}

}  // namespace quillon
