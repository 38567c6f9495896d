#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/UserEvent.h"

namespace quillon::test {

// An owner that records every event it receives, in order.
class RecordingOwner : public QObject {
  public:
    struct Record {
        EventCode code;
        QVariant data;
        bool posted;
        std::unique_ptr<EventObject> object;
        QString text() const { return data.toString(); }
    };

    // Answers sent events; returns the handler's result.
    std::function<QVariant(const UserEvent&)> answer;

    const std::vector<Record>& records() const { return m_records; }
    std::vector<EventCode> codes() const;
    const Record* find(EventCode code) const;
    int count(EventCode code) const;
    void clear() { m_records.clear(); }

    // Runs the event loop until an event with this code has arrived (true) or
    // the time is up (false).
    bool waitFor(EventCode code, int timeoutMs = 5000);

  protected:
    void customEvent(QEvent* event) override;

  private:
    std::vector<Record> m_records;
};

}  // namespace quillon::test
