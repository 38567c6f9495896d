#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "platform/AsyncSocket.h"
#include "platform/UserEvent.h"

namespace quillon {

class CFileTrans;
class SOCK_SEND;

// The session's file-send server: one listening socket for every outgoing
// file, open only while offers are outstanding, and the list of those offers
// (by reference; the conversations own them and must unregister a transfer
// before destroying it).
//
// Accepted connections stay here until the receiver proves itself with the
// cookie issued when it accepted an offer; then the transfer owns its
// connection. Connections that close first are dropped here, and the rest go
// with the server.
class CFileSend final : public AsyncSocket {
  public:
    static constexpr int kPortsTried = 5;

    CFileSend();
    ~CFileSend() override;

    // Appends an offer (once).
    void Register(CFileTrans* transfer);
    // Removes it; closes the server when no offer is left.
    void Unregister(CFileTrans* transfer);
    // The first offer whose cookie equals `cookie` exactly.
    CFileTrans* Find(const QString& cookie) const;
    // The port the server listens on; opens it on CONFIG/SEND_PORT or one of
    // the next four ports when it is closed. 0 when none can be opened.
    quint16 Port();

    // Answers the conversations' file events, which their owner hands over
    // (the result is set on `event`):
    //   401 Conversation::kServerPort     Port()
    //   408 Conversation::kRegisterOffer  Register(the CFileTrans*)
    //   409 Conversation::kTransferDone   Unregister(the CFileTrans*)
    // False for any other code.
    bool OnUserEvent(UserEvent& event);

    int OfferCount() const { return static_cast<int>(m_offers.size()); }
    // Accepted connections that have not authenticated yet.
    int PendingCount() const { return static_cast<int>(m_connections.size()); }

  protected:
    void OnAccept(int error) override;

  private:
    friend class SOCK_SEND;
    // The offer accepted by `account` with this cookie issued to it, now
    // owning `connection`; null when there is none or it is already being
    // sent over another live connection. The invitation cookie, which the
    // whole switchboard saw, is no proof.
    CFileTrans* Authenticate(SOCK_SEND& connection, const QString& account, const QString& cookie);
    // A pending connection closed; it is freed once its callback has returned.
    void Drop(SOCK_SEND* connection);

    std::vector<CFileTrans*> m_offers;
    QObject m_context;  // queued drops die with it
    std::vector<std::unique_ptr<SOCK_SEND>> m_connections;
};

}  // namespace quillon
