/*
 * Signs in to the notification server and then runs the session. Connect reaches the dispatch
 * server; VER, CVR and USR answers follow in turn, and an XFR NS moves to another server. USR TWN
 * S starts a Passport exchange through m_passportStarter. While that exchange runs, every received
 * byte is held, and the held bytes are replayed once OnTicket has sent the ticket. USR OK leads to
 * SYN, whose group and contact counts are used up by LSG and LST lines until ListComplete sends
 * the first status. m_awaitingSince is a watchdog on the server's answers, and m_generation lets
 * replay loops notice that a line they fed ended the session.
 */
#include "net/SOCK_NS.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <thread>
#include <utility>

#include "net/LineTokenizer.h"
#include "net/NsPayload.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"
#include "platform/HttpClient.h"

namespace quillon {

namespace {

// Sent in QRY; the key is appended to each CHL challenge before it is hashed.
constexpr char kProductId[] = "ESQAL9F7K!57ERU9";
constexpr char kProductKey[] = "QK4RZ!HWN8TB2#JD";

// Everything left on the line, as one string.
QString Rest(LineTokenizer& line) {
    return FromUtf8(line.NextToken(""));
}

QString RestAnsi(LineTokenizer& line) {
    return FromAnsi(line.NextToken(""));
}

// Runs a blocking source on a thread of its own and brings its result back to
// the event loop of the thread that started it. Destroying it cancels the
// source and joins the thread; a result still on its way is dropped.
class BlockingExchange final : public QObject {
  public:
    BlockingExchange(SOCK_NS::PassportSource source, QString account, QString password,
                     QString challenge, PassportExchange::Done done)
        : m_done(std::move(done)) {
        // The thread captures this, so the destructor must join it before any member goes away.
        // m_cancel is declared before m_worker, so it exists before the thread starts.
        m_worker = std::thread([this, source = std::move(source), account = std::move(account),
                                password = std::move(password), challenge = std::move(challenge)] {
            PassportResult result = source(account, password, challenge, m_cancel);
            QCoreApplication::postEvent(this, new Done(std::move(result)));
        });
    }
    ~BlockingExchange() override {
        // Cancel first, so that join does not wait out a full exchange. removePostedEvents then
        // drops a result already posted, so customEvent never runs for a destroyed object.
        m_cancel.Cancel();
        m_worker.join();
        QCoreApplication::removePostedEvents(this, EventType());
    }

  protected:
    void customEvent(QEvent* event) override {
        if (event->type() != EventType())
            return;
        // Moving the callback out makes it run at most once, and keeps it alive even when the call
        // destroys this object.
        PassportExchange::Done done = std::move(m_done);
        if (done)
            done(static_cast<Done*>(event)->result);  // may destroy this
    }

  private:
    static QEvent::Type EventType() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    struct Done : QEvent {
        explicit Done(PassportResult result) : QEvent(EventType()), result(std::move(result)) {}
        PassportResult result;
    };

    PassportExchange::Done m_done;
    HttpCancel m_cancel;
    std::thread m_worker;
};

}  // namespace

SOCK_NS::SOCK_NS(QObject* owner) : SOCK_SESSION(owner) {}

SOCK_NS::~SOCK_NS() {
    StopTicket();
}

void SOCK_NS::SetPassportSource(PassportSource source) {
    if (!source) {
        m_passportStarter = nullptr;
        return;
    }
    // Each exchange gets its own copy of the source and its own thread.
    m_passportStarter = [source = std::move(source)](
                            const QString& account, const QString& password,
                            const QString& challenge, PassportExchange::Done done) {
        return std::make_unique<BlockingExchange>(source, account, password, challenge,
                                                  std::move(done));
    };
}

void SOCK_NS::SetTicketSource(TicketSource source) {
    if (!source) {
        m_passportStarter = nullptr;
        return;
    }
    // A plain ticket source has no failure kinds, so an empty ticket counts as Refused. The
    // HttpCancel is not passed on, so destroying the exchange waits in join until the source
    // returns.
    SetPassportSource([source = std::move(source)](const QString& account, const QString& password,
                                                   const QString& challenge, HttpCancel&) {
        PassportResult result;
        result.ticket = source(account, password, challenge);
        result.outcome = result.ticket.isEmpty() ? PassportResult::Outcome::Refused
                                                 : PassportResult::Outcome::Ticket;
        return result;
    });
}

void SOCK_NS::Close() {
    // The exchange is stopped first, so its result can no longer arrive in OnTicket after the
    // session is gone.
    StopTicket();
    m_held.clear();
    m_signedIn = false;
    m_syncAsked = false;
    m_inSignIn = false;
    m_awaitingSince.reset();
    // Replay loops and OnClose compare this counter to learn that the session ended under them.
    ++m_generation;
    SOCK_SESSION::Close();
}

void SOCK_NS::SignOut() {
    if (IsOpen())
        SendF("OUT\r\n");
    Close();
}

void SOCK_NS::SetDispatchServer(const QString& host, quint16 port) {
    m_dispatchHost = host;
    m_dispatchPort = port;
}

bool SOCK_NS::Connect(const QString& account, const QString& password) {
    m_account = account;
    m_password = password;
    m_listing = false;
    m_signedIn = false;
    m_syncAsked = false;
    // The credentials are kept for CVR, USR and the Passport step. The sign-in watchdog starts
    // only once connecting has begun.
    if (!SOCK_CLIENT::Connect(m_dispatchHost, m_dispatchPort))
        return false;
    m_inSignIn = true;
    AwaitAnswer();
    return true;
}

void SOCK_NS::AwaitAnswer(bool restart) {
    // With restart false, an earlier start is kept. A ping sent while an answer is already owed
    // does not push the deadline back.
    if (restart || !m_awaitingSince)
        m_awaitingSince = m_clock->Now();
}

bool SOCK_NS::IsAnswerOverdue() const {
    if (!m_awaitingSince || m_fetching)
        return false;
    const quint64 now = m_clock->Now();
    // With the start at 1000, now at 32001 and a bound of 30000, the answer is overdue. A clock
    // reading at or before the start never counts as overdue. No deadline applies while the
    // Passport exchange runs.
    return now > *m_awaitingSince && now - *m_awaitingSince > m_answerBoundMs;
}

bool SOCK_NS::CheckAnswer() {
    if (!IsAnswerOverdue())
        return false;
    // Returns true only when it dropped the connection.
    DropConnection(m_inSignIn ? "no answer to a sign-in step" : "no answer from the server");
    return true;
}

void SOCK_NS::DropConnection(const char* why) {
    DebugTraceA("SOCK_NS: %s, connection dropped\n", why);
    Close();
    PostEvent(kConnectionLost);
}

void SOCK_NS::OnConnect(int error) {
    DebugTraceA("SOCK_NS::OnConnect( %d )\n", error);
    // Transaction ids are numbered afresh on each connection.
    SetTransactionId(0);
    // A proxy failure is reported as such, not as a lost connection.
    if (const ProxyFailure proxy = ProxyFailureOfError(error); proxy != ProxyFailure::None) {
        PostEvent(kProxyFailed, int(proxy));
        return;
    }
    if (error != 0) {
        m_inSignIn = false;
        m_awaitingSince.reset();
        PostEvent(kConnectionLost);
        return;
    }
    // The first step of the sign-in; its answer arrives in OnVer.
    if (!SendF("VER %d MSNP8 CVR0\n", NextTrId())) {
        Close();
        PostEvent(kConnectionLost);
        return;
    }
    AwaitAnswer();
}

void SOCK_NS::OnReceive(int error) {
    // Anything heard pays the debt; while signing in the next step is owed
    // from now on.
    if (m_inSignIn)
        m_awaitingSince = m_clock->Now();
    else
        m_awaitingSince.reset();
    SOCK_SESSION::OnReceive(error);
}

void SOCK_NS::OnClose(int error) {
    DebugTraceA("SOCK_NS::OnClose( %d )\n", error);
    m_inSignIn = false;
    m_awaitingSince.reset();
    // Lines held during the exchange are still handled in order. One of them, such as OUT, may end
    // the session and post its own event, in which case no second event follows.
    if (m_fetching) {
        // The ticket is of no use now; what the server said before it went
        // away is still read, in order.
        StopTicket();
        const quint64 generation = m_generation;
        ReplayHeld();
        if (generation != m_generation)
            return;  // one of those lines ended the session and said so
    }
    PostEvent(kConnectionLost);
}

bool SOCK_NS::OnByte(char byte) {
    // Held bytes are framed later by ReplayHeld, which calls this method again once m_fetching is
    // false.
    if (!m_fetching)
        return SOCK_SESSION::OnByte(byte);
    // Nothing the server says after the challenge is read before the ticket
    // step has ended.
    if (m_held.size() >= kMaxHeldBytes) {
        DebugTraceA("SOCK_NS: too much from the server during the Passport exchange\n");
        Close();
        PostEvent(kConnectionLost);
        return false;
    }
    m_held.append(byte);
    return true;
}

void SOCK_NS::ReplayHeld() {
    // m_held is emptied before the replay, so a replayed line that starts another exchange holds
    // the remaining bytes in a fresh buffer.
    const QByteArray held = std::exchange(m_held, QByteArray());
    const quint64 generation = m_generation;
    for (const char byte : held) {
        // A line may start another exchange: the rest is held again, in order.
        if (!OnByte(byte) || generation != m_generation)
            return;
    }
}

void SOCK_NS::StartTicket(const QString& challenge) {
    // A previous exchange is destroyed first, so its callback never fires.
    StopTicket();
    m_fetching = true;
    // The callback captures this. The exchange is owned by m_exchange and destroyed in StopTicket,
    // including from the destructor, so the callback cannot outlive this object.
    m_exchange = m_passportStarter(m_account, m_password, challenge,
                                   [this](const PassportResult& result) { OnTicket(result); });
}

void SOCK_NS::StopTicket() {
    m_fetching = false;
    m_exchange.reset();
}

void SOCK_NS::OnTicket(const PassportResult& result) {
    m_fetching = false;
    // Ends once this call is done: it is the exchange that calls.
    const std::unique_ptr<QObject> finished = std::move(m_exchange);
    if (!result.HasTicket()) {
        DebugTrace(
            QStringLiteral("SOCK_NS: no Passport ticket: %1\n").arg(RedactForTrace(result.detail)));
        Close();
        // A proxy failure takes precedence. Otherwise Refused becomes kAuthRefused, and
        // Unreachable or Cancelled becomes kAuthUnreachable.
        if (result.proxyFailure != ProxyFailure::None)
            PostEvent(kProxyFailed, int(result.proxyFailure));
        else
            PostEvent(kAuthFailed, result.outcome == PassportResult::Outcome::Refused
                                       ? kAuthRefused
                                       : kAuthUnreachable);
        return;
    }
    if (!SendF("USR %d TWN S %s \r\n", NextTrId(), ToAnsi(result.ticket).constData())) {
        Close();
        return;
    }
    // The exchange may have taken long: the server's silence counts from here.
    AwaitAnswer();
    // Whatever the server sent during the exchange is framed now, after the USR.
    ReplayHeld();
}

bool SOCK_NS::OnLine(const char* bytes, int length) {
    const QByteArray raw(bytes, length);
    // SOCK_CLIENT clears the payload length only after OnLine returns, so a nonzero value here
    // means the bytes are a payload announced by MSG or NOT.
    if (PayloadLength() > 0)
        return ParseNsPayload(raw, Owner());

    TraceRedacted(u"N<<", raw);
    LineTokenizer line(raw);
    const EventCode code = CommandCode(line.NextToken());
    switch (code) {
        case kNotACommand:
            DebugTraceA("SOCK_NS: not a command word, line ignored\n");
            return true;
        case EV("911"):
            // After sign-in, a 911 is an ordinary error for the owner. Before it, the account or
            // ticket was refused, and returning false closes the connection.
            if (m_signedIn) {
                PostEvent(code, RestAnsi(line));
                return true;
            }
            // Authentication failed: the server refused the account or ticket.
            PostEvent(kAuthFailed, kAuthRefused);
            return false;
        case EV("VER"):
            return OnVer(line);
        case EV("CVR"):
            return OnCvr(line);
        case EV("XFR"):
            return OnXfr(line);
        case EV("USR"):
            return OnUsr(line);
        case EV("SYN"):
            return OnSyn(line);
        case EV("LSG"):
            return OnLsg(line);
        case EV("LST"):
            return OnLst(line);
        case EV("CHL"):
            return OnChl(line);
        case EV("ILN"):
            // The transaction id is skipped.
            line.NextToken();
            SendEvent(code, Rest(line));
            return true;
        case EV("NLN"):
        case EV("RNG"):
            SendEvent(code, code == EV("RNG") ? RestAnsi(line) : Rest(line));
            return true;
        case EV("FLN"):
            SendEvent(code, FromUtf8(raw));
            return true;
        case EV("CHG"):
            // The transaction id is skipped; only the status word is passed on.
            line.NextToken();
            SendEvent(code, FromAnsi(line.NextToken()));
            return true;
        case EV("ADD"):
        case EV("REM"):
            line.NextToken();
            SendEvent(code, Rest(line));
            return true;
        case EV("ADG"):
        case EV("REG"):
        case EV("RMG"):
            // The transaction id and the list version are skipped.
            line.NextToken();
            line.NextToken();
            SendEvent(code, code == EV("RMG") ? RestAnsi(line) : Rest(line));
            return true;
        case EV("REA"):
            // The transaction id, version and account are skipped, leaving the new name.
            for (int i = 0; i < 3; ++i)
                line.NextToken();
            SendEvent(code, Rest(line));
            return true;
        case EV("OUT"):
            // The reason word is passed on and the connection closes.
            PostEvent(code, FromAnsi(line.NextToken()));
            return false;
        case EV("MSG"):
            // MSG names the length in its third word and NOT in its first, as in "MSG Hotmail
            // Hotmail 250" and "NOT 300".
            return OnPayloadAnnounced(line, 3);
        case EV("NOT"):
            return OnPayloadAnnounced(line, 1);
        default:
            PostEvent(code, RestAnsi(line));
            return true;
    }
}

bool SOCK_NS::OnPayloadAnnounced(LineTokenizer& line, int lengthWord) {
    QByteArray word;
    for (int i = 0; i < lengthWord; ++i)
        word = line.NextToken();
    // A length of 0 or less leaves the connection in line mode.
    SetPayloadLength(LeadingInt(word));
    return true;
}

bool SOCK_NS::OnVer(LineTokenizer&) {
    return SendF("CVR %d 0x0412 winnt 5.1 i386 MSNMSGR 5.0.0515 MSMSGS %s\r\n", NextTrId(),
                 ToAnsi(m_account).constData());
}

bool SOCK_NS::OnCvr(LineTokenizer&) {
    return SendF("USR %d TWN I %s\r\n", NextTrId(), ToAnsi(m_account).constData());
}

bool SOCK_NS::OnXfr(LineTokenizer& line) {
    line.NextToken();  // transaction id
    const QByteArray type = line.NextToken();
    if (type == "NS") {
        const QByteArray address = line.NextToken();
        const qsizetype colon = address.indexOf(':');
        const QString host = FromAnsi(colon < 0 ? address : address.left(colon));
        // "host:1863" gives port 1863. An address with no colon gets port 0 and is refused below.
        const int port = colon < 0 ? 0 : LeadingInt(address.mid(colon + 1));
        if (host.isEmpty() || port < 1 || port > 65535) {
            // Cut to 16 bits it would name some other port.
            DebugTraceA("SOCK_NS: unusable notification server address in XFR\n");
            PostEvent(kConnectionLost);
            return false;
        }
        // SOCK_CLIENT::Connect keeps the stored credentials and closes the dispatch connection
        // first. The sign-in state is set again after that close; returning true is safe, because
        // the changed connection counter stops framing the old bytes.
        if (SOCK_CLIENT::Connect(host, static_cast<quint16>(port))) {
            m_inSignIn = true;
            AwaitAnswer();
            return true;
        }
        PostEvent(kConnectionLost);
        return false;
    }
    if (type == "SB") {
        // A switchboard referral is handed to the owner.
        SendEvent(EV("XFR"), RestAnsi(line));
        return true;
    }
    // Any other referral type closes the connection.
    return false;
}

bool SOCK_NS::OnUsr(LineTokenizer& line) {
    line.NextToken();  // transaction id
    const QByteArray step = line.NextToken();
    if (step == "TWN") {
        line.NextToken();  // S
        // The third word is the challenge for the Passport login, as in "USR 3 TWN S challenge".
        const QString challenge = FromAnsi(line.NextToken());
        if (!m_passportStarter) {
            PostEvent(kAuthFailed, kAuthUnreachable);
            return false;
        }
        // The exchange takes up to two minutes: it runs on the event loop and
        // OnTicket goes on from here.
        StartTicket(challenge);
        return true;
    }
    if (step == "OK") {
        if (m_signedIn) {
            // Only once per session: again, it would rename us and fetch the
            // list a second time into the one already shown.
            DebugTraceA("SOCK_NS: USR OK while signed in, ignored\n");
            return true;
        }
        m_signedIn = true;
        // The word after the account is the friendly name.
        line.NextToken();  // account
        SendEvent(kSignedIn, FromUtf8(line.NextToken()));
        m_syncAsked = true;
        // List version 0 asks for the whole list.
        return SendF("SYN %d 0\r\n", NextTrId());
    }
    if (step == "NO") {
        PostEvent(kAuthFailed, kAuthRefused);
        return false;
    }
    return false;
}

bool SOCK_NS::OnSyn(LineTokenizer& line) {
    if (!m_syncAsked) {
        // Not the answer to ours: it would download the list again into the
        // one shown and end the sign-in a second time.
        DebugTraceA("SOCK_NS: SYN nobody asked for, ignored\n");
        return true;
    }
    // "SYN trid version contacts groups". For example, "SYN 4 12 3 2" expects two LSG lines and
    // then three LST lines before ListComplete.
    m_syncAsked = false;
    line.NextToken();  // transaction id
    line.NextToken();  // list version
    m_contactsRemaining = LeadingInt(line.NextToken());
    m_groupsRemaining = LeadingInt(line.NextToken());
    m_listing = true;
    SendEvent(EV("SYN"));
    if (m_contactsRemaining == 0 && m_groupsRemaining == 0)
        return ListComplete();
    return true;
}

bool SOCK_NS::OnLsg(LineTokenizer& line) {
    SendEvent(EV("LSG"), Rest(line));
    if (!m_listing)
        return true;
    --m_groupsRemaining;
    if (m_groupsRemaining == 0 && m_contactsRemaining == 0)
        return ListComplete();
    return true;
}

bool SOCK_NS::OnLst(LineTokenizer& line) {
    SendEvent(EV("LST"), Rest(line));
    // Contacts are counted only once every group has arrived.
    if (!m_listing || m_groupsRemaining != 0)
        return true;
    if (--m_contactsRemaining == 0)
        return ListComplete();
    return true;
}

bool SOCK_NS::ListComplete() {
    m_listing = false;
    // The answer to the first status ends the sign-in.
    m_inSignIn = false;
    // The status sent below is the last step of sign-in. Its answer is owed from now, and with
    // m_inSignIn false, that answer clears the watchdog.
    AwaitAnswer();
    PostEvent(kListComplete);
    // The owner names the first status: a Presence, or a code as text sent as
    // it is; online when it names none.
    const QVariant answer = SendEvent(EV("STAT"));
    if (answer.metaType() == QMetaType::fromType<Presence>())
        return SetStatus(answer.value<Presence>());
    const QString code = answer.toString();
    return code.isEmpty() ? SetStatus(Presence::kOnline) : SendStatus(ToAnsi(code));
}

bool SOCK_NS::SendStatus(const QByteArray& status) {
    // The trailing 0 is the client-capabilities field; services in use today
    // ignore a status change without it.
    return SendF("CHG %d %s 0\r\n", NextTrId(), status.constData());
}

QByteArray SOCK_NS::ChallengeAnswer(const QByteArray& challenge) {
    // A 32-character lowercase hex MD5 of the challenge followed by the key.
    return QCryptographicHash::hash(challenge + kProductKey, QCryptographicHash::Md5).toHex();
}

bool SOCK_NS::OnChl(LineTokenizer& line) {
    line.NextToken();  // transaction id
    const QByteArray answer = ChallengeAnswer(line.NextToken());
    // The 32 is the length of the answer, which follows the CRLF with no terminator of its own.
    return SendF("QRY %d %s 32\r\n%s", NextTrId(), kProductId, answer.constData());
}

bool SOCK_NS::SetStatus(Presence status) {
    return SendStatus(PresenceToWire(status).latin1());
}

bool SOCK_NS::Ping() {
    if (!SendF("PNG\r\n"))
        return false;
    // Only starts the answer deadline if none is already running.
    AwaitAnswer(false);
    return true;
}

bool SOCK_NS::AddGroup(const QString& name) {
    // Names go through EncodeName, while ids and accounts are written with ToAnsi.
    return SendF("ADG %d %s 0\r\n", NextTrId(), EncodeName(name).constData());
}

bool SOCK_NS::RemoveGroup(const QString& groupId) {
    return SendF("RMG %d %s\r\n", NextTrId(), ToAnsi(groupId).constData());
}

bool SOCK_NS::RenameGroup(const QString& groupId, const QString& name) {
    return SendF("REG %d %s %s 0\r\n", NextTrId(), ToAnsi(groupId).constData(),
                 EncodeName(name).constData());
}

bool SOCK_NS::AddContact(const QString& list, const QString& account, const QString& groupId) {
    const QByteArray who = ToAnsi(account);
    // The account fills both the account field and the name field.
    return SendF("ADD %d %s %s %s %s\r\n", NextTrId(), ToAnsi(list).constData(), who.constData(),
                 who.constData(), ToAnsi(groupId).constData());
}

bool SOCK_NS::RemoveContact(const QString& list, const QString& account, const QString& groupId) {
    return SendF("REM %d %s %s %s\r\n", NextTrId(), ToAnsi(list).constData(),
                 ToAnsi(account).constData(), ToAnsi(groupId).constData());
}

bool SOCK_NS::RequestSwitchboard() {
    // The server's answer comes back as XFR SB and is handed to the owner by OnXfr.
    return SendF("XFR %d SB\r\n", NextTrId());
}

bool SOCK_NS::SetFriendlyName(const QString& name) {
    // Renames the signed-in account, so m_account is the target.
    return SendF("REA %d %s %s\r\n", NextTrId(), ToAnsi(m_account).constData(),
                 EncodeName(name).constData());
}

}  // namespace quillon
