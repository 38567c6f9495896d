/*
 * Runs the listening socket for outgoing files and keeps the offers waiting for a receiver.
 * Conversations reach it through OnUserEvent: asking for the port opens the server, registering
 * adds an offer, and the transfer's end removes it and closes the server after the last one.
 * Accepted sockets wait in m_connections until Authenticate matches an offer's cookie and account,
 * and then ownership moves to that transfer. Pending sockets that close are removed later through
 * a queued call on m_context.
 */
#include "ftp/CFileSend.h"

#include <QVariant>
#include <algorithm>

#include "conv/CFileTrans.h"
#include "conv/Conversation.h"
#include "ftp/SOCK_SEND.h"
#include "platform/DebugTrace.h"
#include "settings/SettingsStore.h"

namespace quillon {

CFileSend::CFileSend() = default;

CFileSend::~CFileSend() = default;

void CFileSend::Register(CFileTrans* transfer) {
    // Twice in the list would survive one unregistration and dangle later.
    if (transfer && std::find(m_offers.begin(), m_offers.end(), transfer) == m_offers.end())
        m_offers.push_back(transfer);
}

void CFileSend::Unregister(CFileTrans* transfer) {
    // std::erase removes every copy, and the server is closed once no offer is left, so the port
    // opens again only on the next Port call.
    std::erase(m_offers, transfer);
    if (m_offers.empty() && IsOpen()) {
        DebugTraceA("Stop server\n");
        Close();
    }
}

CFileTrans* CFileSend::Find(const QString& cookie) const {
    // An empty cookie never matches, not even an offer whose cookie is empty.
    if (cookie.isEmpty())
        return nullptr;
    for (CFileTrans* transfer : m_offers)
        if (transfer->cookie == cookie)
            return transfer;
    return nullptr;
}

quint16 CFileSend::Port() {
    if (IsOpen())
        return LocalPort();
    const int first = Settings().Get(Key::kSendPort);
    for (int i = 0; i < kPortsTried; ++i) {
        // The sum is computed in 64 bits so out-of-range settings are caught instead of wrapping;
        // a setting of 65534 tries 65534 and 65535 and skips the next three.
        const qint64 port = qint64{first} + i;
        if (port < 1 || port > 65535)
            continue;
        if (Listen(static_cast<quint16>(port), QHostAddress::Any)) {
            DebugTraceA("Start server : %d\n", static_cast<int>(port));
            return static_cast<quint16>(port);
        }
    }
    // 0 means no listening port; OnUserEvent passes it on as the event's result.
    return 0;
}

bool CFileSend::OnUserEvent(UserEvent& event) {
    switch (event.code()) {
        case Conversation::kServerPort:
            event.setResult(static_cast<int>(Port()));
            return true;
        case Conversation::kRegisterOffer:
            Register(event.data().value<CFileTrans*>());
            return true;
        case Conversation::kTransferDone:
            Unregister(event.data().value<CFileTrans*>());
            return true;
        default:
            return false;
    }
}

void CFileSend::OnAccept(int error) {
    DebugTraceA("CFileSend::OnAccept(%d)\n", error);
    auto connection = std::make_unique<SOCK_SEND>(this);
    // The socket is kept only if Accept succeeds; otherwise it is freed when this call returns.
    if (Accept(*connection))
        m_connections.push_back(std::move(connection));
}

CFileTrans* CFileSend::Authenticate(SOCK_SEND& connection, const QString& account,
                                    const QString& cookie) {
    // An empty cookie is rejected before any offer is compared with it.
    if (cookie.isEmpty())
        return nullptr;
    const auto offer = std::find_if(m_offers.begin(), m_offers.end(), [&](CFileTrans* t) {
        // The cookie must match exactly, while the account name is compared without regard to
        // case.
        return t->authCookie == cookie && t->peerAccount.compare(account, Qt::CaseInsensitive) == 0;
    });
    if (offer == m_offers.end())
        return nullptr;
    CFileTrans* transfer = *offer;
    const auto pending =
        std::find_if(m_connections.begin(), m_connections.end(),
                     [&](const std::unique_ptr<SOCK_SEND>& c) { return c.get() == &connection; });
    // The caller must still be pending here; a connection that is already bound, or unknown, gets
    // nothing.
    if (pending == m_connections.end())
        return nullptr;
    if (auto* current = dynamic_cast<SOCK_SEND*>(transfer->sendConnection.get())) {
        // One receiver per offer: a second one with the same cookie must not
        // take over, or end, a transfer that is under way.
        if (current->IsConnected() || current->SendStarted()) {
            DebugTraceA("CFileSend: the offer already has a connection\n");
            return nullptr;
        }
    }
    // A dead earlier connection (it is not the caller) is replaced.
    transfer->sendConnection = std::move(*pending);
    m_connections.erase(pending);
    // Bound only after the move, so the connection already belongs to the transfer when it learns
    // of it.
    connection.Bind(transfer);
    return transfer;
}

void CFileSend::Drop(SOCK_SEND* connection) {
    // Queued so that the socket is freed after the callback that reported its closing has
    // returned.
    QMetaObject::invokeMethod(
        &m_context,
        [this, connection] {
            // A connection that was handed to a transfer in the meantime is not in this list
            // anymore, so nothing is erased.
            std::erase_if(m_connections, [connection](const std::unique_ptr<SOCK_SEND>& c) {
                return c.get() == connection;
            });
        },
        Qt::QueuedConnection);
}

}  // namespace quillon
