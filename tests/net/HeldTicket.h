#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "net/SOCK_NS.h"

namespace quillon::test {

// A ticket source that keeps the ticket step waiting, off the session's
// thread, until Release() (or the end of the test, so that a failed
// assertion does not leave the step waiting for ever).
class HeldTicket final {
  public:
    explicit HeldTicket(QString ticket) : m_ticket(std::move(ticket)) {}
    ~HeldTicket() { Release(); }
    HeldTicket(const HeldTicket&) = delete;
    HeldTicket& operator=(const HeldTicket&) = delete;

    SOCK_NS::TicketSource Source() const {
        return
            [state = m_state, ticket = m_ticket](const QString&, const QString&, const QString&) {
                state->asked = true;
                while (!state->released)
                    std::this_thread::yield();
                return ticket;
            };
    }
    // Whether the session has asked for the ticket.
    bool Asked() const { return m_state->asked; }
    void Release() { m_state->released = true; }

  private:
    struct State {
        std::atomic<bool> asked{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QString m_ticket;
};

}  // namespace quillon::test
