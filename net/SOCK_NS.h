#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "net/Passport.h"
#include "net/Presence.h"
#include "net/SOCK_SESSION.h"
#include "platform/Ticks.h"

namespace quillon {

class HttpCancel;
class LineTokenizer;

// The one connection to the notification server: sign-in (version, client
// identification, dispatch redirect, Passport ticket, list download, first
// status), then presence, list changes, switchboard requests and keep-alive.
// Every result reaches the owner as a user event.
class SOCK_NS : public SOCK_SESSION {
  public:
    // Starts turning account, password and the server's Passport challenge
    // into a ticket on the event loop (a PassportExchange does). The object
    // returned calls `done` once; the session destroys it when it closes,
    // which must stop the exchange with nothing reported afterwards.
    using PassportStarter = std::function<std::unique_ptr<QObject>(
        const QString& account, const QString& password, const QString& challenge,
        PassportExchange::Done done)>;
    // A blocking stand-in for the exchange, run on a worker thread of its own,
    // so it must not touch the session; when the session closes, `cancel` is
    // cancelled and the source should return promptly.
    using PassportSource =
        std::function<PassportResult(const QString& account, const QString& password,
                                     const QString& challenge, HttpCancel& cancel)>;
    // The simple form: the ticket, or empty for a refused sign-in. Also runs on
    // the worker thread.
    using TicketSource = std::function<QString(const QString& account, const QString& password,
                                               const QString& challenge)>;

    // Events of the sign-in.
    enum : EventCode {
        kConnectionLost = 101,  // posted
        kAuthFailed = 103,      // posted, int: kAuthRefused or kAuthUnreachable
        kSignedIn = 113,        // sent, own friendly name
        kListComplete = 116,    // posted
        kProxyFailed = 117,     // posted, int: the ProxyFailure
    };
    // Why authentication failed (the data of kAuthFailed).
    static constexpr int kAuthRefused = 0;      // account or password refused
    static constexpr int kAuthUnreachable = 1;  // the Passport service could not be reached
    // EV("OUT") is posted with the reason word ("OTH": signed in elsewhere,
    // "SSD": the server is going down; empty when none), then the session closes.
    // EV("STAT") is sent once the list is complete; the owner answers with the
    // first status, a Presence or its code as text (online when none).

    static constexpr quint16 kDefaultPort = 1863;

    // How long the server may stay silent while it owes an answer: a sign-in
    // step (the connect, each line up to the end of the list) or the QNG to a
    // PNG. A connection silent for longer is taken for lost.
    static constexpr quint64 kAnswerBoundMs = 30000;

    explicit SOCK_NS(QObject* owner = nullptr);
    ~SOCK_NS() override;

    void SetDispatchServer(const QString& host, quint16 port = kDefaultPort);
    void SetPassportExchange(PassportStarter starter) { m_passportStarter = std::move(starter); }
    void SetPassportSource(PassportSource source);
    void SetTicketSource(TicketSource source);
    // The clock the answer bound is measured on; must outlive the session.
    void SetClock(const Clock& clock) { m_clock = &clock; }
    void SetAnswerBound(quint64 ms) { m_answerBoundMs = ms; }

    // True while the Passport exchange runs; server lines wait meanwhile.
    bool IsFetchingTicket() const { return m_fetching; }

    // Stores the credentials and connects to the dispatch server.
    bool Connect(const QString& account, const QString& password);
    using SOCK_CLIENT::Connect;

    // Closes the connection and stops a running Passport exchange at once; no
    // event of that exchange reaches the owner afterwards.
    void Close() override;
    // Tells the server the user signs out (OUT), so it does not take the
    // end for a dropped connection, then closes.
    void SignOut();

    const QString& Account() const { return m_account; }

    // True when the server owes an answer and has been silent for longer than
    // the bound; the Passport exchange is not counted (it has its own limits).
    bool IsAnswerOverdue() const;
    // Call it periodically: an overdue connection is closed and reported lost
    // (kConnectionLost) as if the server had closed it. True when it did.
    bool CheckAnswer();
    // Closes the connection and reports it lost, whatever state it is in
    // (a sign-in interrupted by a suspend is not worth waiting for).
    void DropConnection(const char* why);

    // Commands of a signed-in session; each returns whether it was sent.
    bool SetStatus(Presence status);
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
    void OnReceive(int error) override;
    void OnClose(int error) override;
    bool OnLine(const char* bytes, int length) override;
    bool OnByte(char byte) override;

  private:
    // Bytes the server sends while the ticket is fetched wait here; more than
    // this is no sign-in and closes the connection.
    static constexpr qsizetype kMaxHeldBytes = 64 * 1024;

    void StartTicket(const QString& challenge);
    void OnTicket(const PassportResult& result);
    void StopTicket();
    void ReplayHeld();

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
    // The server owes an answer from now on; `restart` moves an older debt to now.
    void AwaitAnswer(bool restart = true);

    QString m_dispatchHost = QStringLiteral("messenger.hotmail.com");
    quint16 m_dispatchPort = kDefaultPort;
    PassportStarter m_passportStarter;
    std::unique_ptr<QObject> m_exchange;  // the Passport exchange under way
    bool m_fetching = false;
    bool m_signedIn = false;   // the server accepted the ticket on this connection
    bool m_syncAsked = false;  // our SYN awaits its answer
    QByteArray m_held;
    quint64 m_generation = 0;  // moves on with every Close
    int m_groupsRemaining = 0;
    int m_contactsRemaining = 0;
    bool m_listing = false;  // between the SYN reply and the end of the list
    const Clock* m_clock = &Clock::System();
    quint64 m_answerBoundMs = kAnswerBoundMs;
    // Set from the connect until the list is complete: then every silence
    // counts, not only one after a command.
    bool m_inSignIn = false;
    std::optional<quint64> m_awaitingSince;  // the server owes an answer since then
    QString m_account;
    QString m_password;
};

}  // namespace quillon
