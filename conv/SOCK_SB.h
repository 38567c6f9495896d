#pragma once

#include <QString>

#include <QList>
#include <QSet>
#include <functional>
#include <optional>

#include "conv/MessageRecord.h"
#include "net/SOCK_SESSION.h"

namespace quillon {

class CFileTrans;
class HeaderBlock;

// One address the sender of a file can be reached at.
struct TransferCandidate {
    QString address;
    int port = 0;
    bool operator==(const TransferCandidate&) const = default;
};

// The connection to one switchboard, owned by its conversation: log-in with
// USR (a switchboard the user asked for) or ANS (an invitation), calling
// contacts in, and the lines and messages that arrive. Results reach the owner
// as user events:
//
//   'JOI'  sent, "account friendlyname" (UTF-8 decoded)     a contact joined
//   'IRO'  sent, "account friendlyname"                      present when we answered
//   'BYE'  sent, "account" or "account 1"                    a contact left
//   'USR'  sent, no data                                     log-in accepted
//   'MSG'  sent, a MessageRecord                             a text message
//   'TYPE' sent, a MessageRecord with sender account and name  a typing notice
//   'ACK'  sent, the transaction id (int)                    a text reached everyone
//   'NAK'  sent, the transaction id (int)                    a text reached nobody
//   101    posted                                            the connection closed
//   any other command or error number: posted, the rest of the line
//
// File invitations:
//   400    posted, a new CFileTrans the receiver takes over   a file is offered
//   'DENY' posted                                   an unknown application was refused
//   404    sent, the cookie; answer: the conversation's CFileTrans* with it, or none
//   402    sent, the CFileTrans* whose cancel code was just set  the peer cancelled
//          (CFileTrans::kCancelled)
//   401    sent; answer: the port of the file-send server, 0 when it cannot listen
class SOCK_SB : public SOCK_SESSION {
  public:
    enum : EventCode {
        kClosed = 101,
        kFileOffered = 400,
        kServerPort = 401,
        kFindTransfer = 404,
        kDenied = EV("DENY"),
    };

    static constexpr char kFileTransferGuid[] = "{5D3E02AB-6190-11d3-BBBB-00C04F795683}";

    explicit SOCK_SB(QObject* owner = nullptr);
    ~SOCK_SB() override;

    // The signed-in user's account, used to log in and in typing notices.
    void SetOwnAccount(const QString& account) { m_ownAccount = account; }
    const QString& OwnAccount() const { return m_ownAccount; }

    // Set when answering an invitation; log-in then uses ANS.
    void SetSessionId(const QString& id) { m_sessionId = id; }
    const QString& SessionId() const { return m_sessionId; }
    void SetAuthString(const QString& auth) { m_authString = auth; }
    const QString& AuthString() const { return m_authString; }

    // Connects to host and port (decimal text) with the switchboard cookie.
    bool Connect(const QString& host, const QString& port, const QString& authString);
    using SOCK_CLIENT::Connect;

    bool Call(const QString& account);
    // Sends a text asking for an acknowledgement; the switchboard answers with
    // ACK or NAK and this transaction id, which is returned, or none when not
    // every byte went out. `messageId`, when given and there is room for it,
    // travels in a header of ours that other clients ignore, so a receiver can
    // tell a text sent again after a lost connection from a new one.
    std::optional<int> SendText(const MessageRecord& message, const QByteArray& messageId = {});
    bool SendTyping();

    // Invitations. The offer is refused (false, nothing sent) for a file that
    // is missing, empty or a directory; it sets the transfer's size.
    bool SendFileInvitation(CFileTrans& transfer);
    bool AcceptInvitation(const QString& cookie);
    bool CancelInvitation(const QString& cookie, const QString& cancelCode);

    // Starts receiving once the sender has told where it listens: makes the
    // transfer's receive connection and connects it to the candidates in order.
    using ReceiveStarter = std::function<void(CFileTrans& transfer, const QString& authCookie,
                                              const QList<TransferCandidate>& candidates)>;
    void SetReceiveStarter(ReceiveStarter starter) { m_receiveStarter = std::move(starter); }

    // Sends one MSG with the given acknowledgement letter and payload bytes.
    bool SendMessage(char ack, const QByteArray& payload);

    const QString& SenderAccount() const { return m_senderAccount; }
    const QString& SenderName() const { return m_senderName; }
    // The message id of the text being reported ('MSG'); empty when it has none.
    const QByteArray& IncomingMessageId() const { return m_incomingMessageId; }

    // The header that carries a text's message id.
    static constexpr char kMessageIdHeader[] = "X-Quillon-Message-Id";

  protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;
    bool OnLine(const char* bytes, int length) override;
    void OnPayloadDropped(int length) override;

    // A complete MSG payload from the current sender. Returns true.
    virtual bool ParseMessage(const QByteArray& payload);
    // A file-transfer (or other) invitation from the current sender.
    virtual void OnInvitation(const HeaderBlock& headers, const QByteArray& body);

  private:
    void OnInvited(const HeaderBlock& fields);
    void OnInvitationAccepted(const HeaderBlock& fields);
    // The sender of the current message may answer for this transfer.
    bool IsTransferPeer(const CFileTrans& transfer) const;

    ReceiveStarter m_receiveStarter;
    // Offers we accepted and whose sender has not told us where to connect
    // yet: an address for any other starts nothing the user did not accept.
    QSet<QString> m_acceptedCookies;
    QString m_ownAccount;
    QString m_authString;
    QString m_sessionId;
    QString m_senderAccount;
    QString m_senderName;
    QByteArray m_incomingMessageId;
};

}  // namespace quillon
