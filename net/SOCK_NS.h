#pragma once

#include <QString>
#include <functional>

#include "net/SOCK_SESSION.h"

namespace quillon {

class LineTokenizer;

// The one connection to the notification server: sign-in (version, client
// identification, dispatch redirect, Passport ticket, list download, first
// status), then presence, list changes, switchboard requests and keep-alive.
// Every result reaches the owner as a user event.
class SOCK_NS : public SOCK_SESSION {
  public:
    // Turns account, password and the server's Passport challenge into a
    // ticket; empty when there is none. Runs synchronously.
    using TicketSource = std::function<QString(const QString& account, const QString& password,
                                               const QString& challenge)>;

    // Events of the sign-in.
    enum : EventCode {
        kConnectionLost = 101,  // posted
        kAuthFailed = 103,      // posted
        kSignedIn = 113,        // sent, own friendly name
        kListComplete = 116,    // posted
    };

    static constexpr quint16 kDefaultPort = 1863;

    explicit SOCK_NS(QObject* owner = nullptr);
    ~SOCK_NS() override;

    void SetDispatchServer(const QString& host, quint16 port = kDefaultPort);
    void SetTicketSource(TicketSource source) { m_ticketSource = std::move(source); }

    // Stores the credentials and connects to the dispatch server.
    bool Connect(const QString& account, const QString& password);
    using SOCK_CLIENT::Connect;

    const QString& Account() const { return m_account; }

    // Commands of a signed-in session; each returns whether it was sent.
    bool SetStatus(const QString& status);
    bool Ping();
    bool AddGroup(const QString& name);
    bool RemoveGroup(const QString& groupId);
    bool RenameGroup(const QString& groupId, const QString& name);
    bool AddContact(const QString& list, const QString& account, const QString& groupId);
    bool RemoveContact(const QString& list, const QString& account, const QString& groupId);
    bool RequestSwitchboard();
    bool SetFriendlyName(const QString& name);

    // The answer to a challenge: MD5 of the challenge and the product key, in
    // 32 lower-case hex digits.
    static QByteArray ChallengeAnswer(const QByteArray& challenge);

  protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;
    bool OnLine(const char* bytes, int length) override;

  private:
    bool OnVer(LineTokenizer& line);
    bool OnCvr(LineTokenizer& line);
    bool OnXfr(LineTokenizer& line);
    bool OnUsr(LineTokenizer& line);
    bool OnSyn(LineTokenizer& line);
    bool OnLsg(LineTokenizer& line);
    bool OnLst(LineTokenizer& line);
    bool OnChl(LineTokenizer& line);
    bool OnPayloadAnnounced(LineTokenizer& line, int lengthWord);
    bool ListComplete();
    bool SendStatus(const QByteArray& status);

    QString m_dispatchHost = QStringLiteral("messenger.hotmail.com");
    quint16 m_dispatchPort = kDefaultPort;
    TicketSource m_ticketSource;
    int m_groupsRemaining = 0;
    int m_contactsRemaining = 0;
    bool m_listing = false;  // between the SYN reply and the end of the list
    QString m_account;
    QString m_password;
};

}  // namespace quillon
