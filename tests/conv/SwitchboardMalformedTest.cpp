// Switchboard input from strangers, read by a logged-in session over a real
// socket: lines cut after each field, messages missing each header in turn,
// invalid UTF-8 in names, bodies and offered file names, and oversized lines
// and payloads. Each case ends with the session going on (a message sent
// after it arrives whole) or the connection closed, and nothing that reaches
// the conversation is half made.

#include <gtest/gtest.h>

#include "conv/CFileTrans.h"
#include "conv/MessageRecord.h"
#include "conv/SOCK_SB.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

constexpr char kText[] = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n";
constexpr char kInvite[] =
    "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n";
constexpr char kGuid[] = "{5D3E02AB-6190-11d3-BBBB-00C04F795683}";

QByteArray Msg(const QByteArray& sender, const QByteArray& payload) {
    return "MSG " + sender + " " + QByteArray::number(payload.size()) + "\r\n" + payload;
}

// True when the text holds a UTF-16 surrogate without its partner.
bool HasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

struct Switchboard {
    Switchboard() {
        owner.answer = [this](const UserEvent& e) -> QVariant {
            if (e.code() == SOCK_SB::kServerPort)
                return 10001;
            if (e.code() == SOCK_SB::kFindTransfer)
                return e.text() == known.cookie ? QVariant::fromValue(&known) : QVariant();
            return {};
        };
        known.cookie = QStringLiteral("4242");
        known.peerAccount = QStringLiteral("bob@x.test");
        sb.SetOwnAccount(QStringLiteral("me@x.test"));
        sb.SetReceiveStarter([this](CFileTrans&, const QString&, const QList<TransferCandidate>&) {
            ++receivesStarted;
        });
        EXPECT_TRUE(sb.Connect(QStringLiteral("127.0.0.1"), QString::number(server.port()),
                               QStringLiteral("ck")));
        EXPECT_TRUE(server.waitForTail(0, "USR 0 me@x.test ck\r\n"));
    }

    // Sends a text message: 'g' once it reached the owner whole (the session
    // read everything before it), 'c' once the connection closed instead.
    char Outcome() {
        const QString text = QStringLiteral("probe %1").arg(++probes);
        server.send(0, Msg("probe@x.test Probe", QByteArray(kText) + "\r\n" + text.toUtf8()));
        const auto arrived = [&] {
            for (const auto& r : owner.records())
                if (r.code == EV("MSG") && r.data.value<MessageRecord>().text == text)
                    return true;
            return false;
        };
        WaitUntil([&] { return arrived() || !server.isConnected(0); });
        if (arrived())
            return 'g';
        return server.isConnected(0) ? '?' : 'c';
    }

    // Text messages other than the probes.
    std::vector<MessageRecord> Messages() const {
        std::vector<MessageRecord> out;
        for (const auto& r : owner.records())
            if (r.code == EV("MSG") && r.data.canConvert<MessageRecord>() &&
                r.data.value<MessageRecord>().senderAccount != QLatin1String("probe@x.test"))
                out.push_back(r.data.value<MessageRecord>());
        return out;
    }

    // The offers the session handed over.
    std::vector<const CFileTrans*> Offers() const {
        std::vector<const CFileTrans*> out;
        for (const auto& r : owner.records())
            if (r.code == SOCK_SB::kFileOffered)
                out.push_back(dynamic_cast<const CFileTrans*>(r.object.get()));
        return out;
    }

    ScriptedServer server;
    RecordingOwner owner;
    SOCK_SB sb{&owner};
    CFileTrans known;
    int receivesStarted = 0;
    int probes = 0;
};

// Every event text and record the conversation would act on is whole: an
// account where one is named, no lone surrogate anywhere.
void ExpectNothingHalfMade(const Switchboard& s) {
    for (const auto& r : s.owner.records()) {
        if (r.code == EV("JOI") || r.code == EV("IRO")) {
            // A present contact with an empty account would be called as "".
            EXPECT_FALSE(r.text().startsWith(QLatin1Char(' '))) << qPrintable(r.text());
        }
        if (r.code == EV("MSG") || r.code == EV("TYPE")) {
            const auto m = r.data.value<MessageRecord>();
            EXPECT_FALSE(m.senderAccount.isEmpty());
            EXPECT_FALSE(HasLoneSurrogate(m.text));
            EXPECT_FALSE(HasLoneSurrogate(m.senderName));
        }
        EXPECT_FALSE(HasLoneSurrogate(r.text()));
        if (r.code == SOCK_SB::kFileOffered) {
            const auto* t = dynamic_cast<const CFileTrans*>(r.object.get());
            ASSERT_NE(t, nullptr);
            EXPECT_FALSE(t->cookie.isEmpty());
            EXPECT_FALSE(t->peerAccount.isEmpty());
            EXPECT_FALSE(HasLoneSurrogate(t->fileName));
        }
    }
}

struct FullLine {
    QByteArray line;
    // What the line cut after its first, second ... field ends in: 'g' the
    // session goes on, 'c' the connection is closed.
    const char* cuts;
};

TEST(SwitchboardMalformedTest, EveryLineCutAfterEachField) {
    const std::vector<FullLine> lines = {
        {"USR 1 OK me@x.test Me", "gggg"},
        {"ANS 1 OK", "gg"},
        {"CAL 2 RINGING 1234.5678", "ggg"},
        {"JOI bob@x.test Bob%20B", "gg"},
        {"IRO 1 1 2 bob@x.test Bob%20B", "ggggg"},
        {"BYE bob@x.test 1", "gg"},
        {"ACK 5", "g"},
        {"NAK 5", "g"},
        // Without its length no payload is read: the next line is a command.
        {"MSG bob@x.test Bob%20B 20", "ggg"},
        {"217 2", "g"},
        {"216 2", "g"},
        {"OUT OTH", "g"},
    };
    for (const FullLine& full : lines) {
        const QList<QByteArray> words = full.line.split(' ');
        ASSERT_EQ(qstrlen(full.cuts), words.size() - 1) << full.line.constData();
        for (int fields = 1; fields < words.size(); ++fields) {
            const QByteArray cut = words.mid(0, fields).join(' ');
            for (const QByteArray& sent : {cut, cut + ' '}) {
                SCOPED_TRACE(sent.constData());
                Switchboard s;
                s.server.send(0, sent + "\r\n");
                EXPECT_EQ(s.Outcome(), full.cuts[fields - 1]);
                EXPECT_TRUE(s.Messages().empty());
                ExpectNothingHalfMade(s);
            }
        }
    }
}

// A text message and a typing notice with each header left out in turn, and
// each header's value left empty: the body is delivered as it was sent, or
// the message is ignored; the session goes on either way.
TEST(SwitchboardMalformedTest, MessagesMissingEachHeader) {
    struct Message {
        const char* name;
        QList<QByteArray> headers;
        QByteArray body;
        // Which of the headers the message cannot do without.
        QList<QByteArray> needed;
        EventCode event;
    };
    const std::vector<Message> messages = {
        {"text",
         {"MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
          "X-MMS-IM-Format: FN=%EA%B5%B4%EB%A6%BC; EF=BI; CO=ff; CS=81; PF=22"},
         "hello\r\nworld",
         {"Content-Type"},
         EV("MSG")},
        {"typing",
         {"MIME-Version: 1.0", "Content-Type: text/x-msmsgscontrol", "TypingUser: bob@x.test"},
         "",
         {"Content-Type", "TypingUser"},
         EV("TYPE")},
    };
    for (const Message& m : messages) {
        for (int i = 0; i < m.headers.size(); ++i) {
            const QByteArray name = m.headers[i].left(m.headers[i].indexOf(':'));
            const bool needed = m.needed.contains(name);
            QList<QByteArray> without = m.headers;
            without.removeAt(i);
            QList<QByteArray> emptied = m.headers;
            emptied[i] = name + ":";
            for (const auto& [how, headers] : {std::pair{"without", without}, {"empty", emptied}}) {
                SCOPED_TRACE((QByteArray(m.name) + " " + how + " " + name).constData());
                Switchboard s;
                s.server.send(0, Msg("bob@x.test Bob", headers.join("\r\n") + "\r\n\r\n" + m.body));
                EXPECT_EQ(s.Outcome(), 'g');
                const int delivered = m.event == EV("MSG") ? static_cast<int>(s.Messages().size())
                                                           : s.owner.count(m.event);
                EXPECT_EQ(delivered, needed ? 0 : 1);
                if (m.event == EV("MSG") && delivered == 1) {
                    EXPECT_EQ(s.Messages()[0].text, QString::fromUtf8(m.body));
                    EXPECT_EQ(s.Messages()[0].senderAccount, "bob@x.test");
                }
                ExpectNothingHalfMade(s);
            }
        }
    }
}

// A file offer and the sender's answer with each field left out in turn. An
// offer without a file name is offered still: the receiver names the file.
TEST(SwitchboardMalformedTest, InvitationsMissingEachField) {
    enum Outcome { kOffered, kRefused, kIgnored, kReceiving };
    struct Invitation {
        const char* name;
        QList<QByteArray> fields;
        bool acceptFirst;  // we accepted cookie 4242 before this arrives
        Outcome whole;
        // The outcome when the field of that name is missing or empty;
        // fields not listed change nothing.
        std::map<QByteArray, Outcome> without;
    };
    const std::vector<Invitation> invitations = {
        {"offer",
         {"Application-Name: File Transfer", QByteArray("Application-GUID: ") + kGuid,
          "Invitation-Command: INVITE", "Invitation-Cookie: 77", "Application-File: a.txt",
          "Application-FileSize: 12", "Connectivity: N"},
         false,
         kOffered,
         {{"Application-GUID", kRefused},
          {"Invitation-Command", kIgnored},
          {"Invitation-Cookie", kIgnored}}},
        {"sender's answer",
         {"Invitation-Command: ACCEPT", "Invitation-Cookie: 4242", "IP-Address: 127.0.0.1",
          "IP-Address-Internal: 127.0.0.1", "Port: 6891", "AuthCookie: 99"},
         true,
         kReceiving,
         {{"Invitation-Command", kIgnored},
          {"Invitation-Cookie", kRefused},
          {"AuthCookie", kIgnored}}},
    };
    for (const Invitation& inv : invitations) {
        for (int i = -1; i < inv.fields.size(); ++i) {
            const QByteArray name = i < 0 ? "" : inv.fields[i].left(inv.fields[i].indexOf(':'));
            for (const bool empty : {false, true}) {
                if (i < 0 && empty)
                    continue;
                QList<QByteArray> fields = inv.fields;
                if (i >= 0) {
                    if (empty)
                        fields[i] = name + ":";
                    else
                        fields.removeAt(i);
                }
                SCOPED_TRACE(
                    (QByteArray(inv.name) + (empty ? " empty " : " without ") + name).constData());
                Switchboard s;
                if (inv.acceptFirst) {
                    ASSERT_TRUE(s.sb.AcceptInvitation(QStringLiteral("4242")));
                }
                const qsizetype before = s.server.received(0).size();
                s.server.send(0, Msg("bob@x.test Bob", kInvite + fields.join("\r\n") + "\r\n\r\n"));
                EXPECT_EQ(s.Outcome(), 'g');
                const auto it = inv.without.find(name);
                const Outcome expected = it == inv.without.end() ? inv.whole : it->second;
                const QByteArray answered = s.server.received(0).mid(before);
                EXPECT_EQ(s.Offers().size(), expected == kOffered ? 1u : 0u);
                EXPECT_EQ(answered.contains("Invitation-Command: CANCEL"), expected == kRefused);
                EXPECT_EQ(s.receivesStarted, expected == kReceiving ? 1 : 0);
                ExpectNothingHalfMade(s);
            }
        }
    }
}

// Bytes that are no UTF-8 (a lone surrogate encoded, its escaped form,
// overlong forms, cut sequences) in every name and text a stranger sends:
// shown with replacement characters, the rest of the line kept.
TEST(SwitchboardMalformedTest, InvalidUtf8IsShownSafelyAndTheRestKept) {
    const std::vector<std::pair<const char*, QByteArray>> bad = {
        {"lone high surrogate", "\xED\xA0\x80"},
        {"lone low surrogate", "\xED\xB0\x80"},
        {"escaped surrogate", "%ED%A0%80"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong nul", "\xC0\x80"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"cut two-byte", "\xC3"},
        {"cut three-byte", "\xEA\xB0"},
        {"cut four-byte", "\xF0\x9F\x98"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"stray continuation", "\x80\xBF"},
        {"0xFF", "\xFF\xFE"},
    };
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        const QByteArray name = "A" + bytes + "Z";
        Switchboard s;
        s.server.send(0, "JOI bob@x.test " + name + "\r\n");
        s.server.send(0, "IRO 1 1 1 carl@x.test " + name + "\r\n");
        s.server.send(0, Msg("bob@x.test " + name, QByteArray(kText) + "\r\n" + name + "\r\nend"));
        s.server.send(0,
                      Msg("bob@x.test Bob", kInvite + QByteArray("Application-GUID: ") + kGuid +
                                                "\r\nInvitation-Command: INVITE\r\n"
                                                "Invitation-Cookie: 77\r\nApplication-File: " +
                                                name + ".txt\r\nApplication-FileSize: 3\r\n\r\n"));
        ASSERT_EQ(s.Outcome(), 'g');
        ExpectNothingHalfMade(s);

        const auto kept = [](const QString& text) {
            return text.contains(QLatin1Char('A')) && text.contains(QLatin1Char('Z'));
        };
        const auto* joined = s.owner.find(EV("JOI"));
        ASSERT_NE(joined, nullptr);
        EXPECT_TRUE(joined->text().startsWith(QLatin1String("bob@x.test A")));
        EXPECT_TRUE(joined->text().endsWith(QLatin1Char('Z')));
        const auto* present = s.owner.find(EV("IRO"));
        ASSERT_NE(present, nullptr);
        EXPECT_TRUE(present->text().startsWith(QLatin1String("carl@x.test A")));
        EXPECT_TRUE(kept(present->text()));
        ASSERT_EQ(s.Messages().size(), 1u);
        EXPECT_TRUE(kept(s.Messages()[0].senderName));
        EXPECT_TRUE(kept(s.Messages()[0].text));
        EXPECT_TRUE(s.Messages()[0].text.endsWith(QLatin1String("\r\nend")));
        ASSERT_EQ(s.Offers().size(), 1u);
        EXPECT_TRUE(kept(s.Offers()[0]->fileName));
        EXPECT_TRUE(s.Offers()[0]->fileName.endsWith(QLatin1String(".txt")));
        if (QByteArray(label) != "escaped surrogate") {
            EXPECT_TRUE(s.Messages()[0].text.contains(QChar::ReplacementCharacter));
            EXPECT_TRUE(s.Offers()[0]->fileName.contains(QChar::ReplacementCharacter));
        }
    }
}

// Lines up to the buffer are read; a longer one (a 100 KB friendly name)
// closes the connection rather than being cut into a wrong command. Payloads
// beyond the buffer (an offered name of 64 KB) are dropped whole and the
// session goes on.
TEST(SwitchboardMalformedTest, OversizedLinesAndPayloads) {
    const int capacity = SOCK_SB().Capacity();
    struct Row {
        const char* name;
        QByteArray bytes;
        char outcome;
        int joined;
        int offered;
    };
    const QByteArray joi = "JOI bob@x.test ";
    const auto offer = [](const QByteArray& fileName) {
        return Msg("bob@x.test Bob", kInvite + QByteArray("Application-GUID: ") + kGuid +
                                         "\r\nInvitation-Command: INVITE\r\n"
                                         "Invitation-Cookie: 77\r\nApplication-File: " +
                                         fileName + "\r\nApplication-FileSize: 3\r\n\r\n");
    };
    const QByteArray longest = joi + QByteArray(capacity - 1 - joi.size(), 'n');
    const std::vector<Row> rows = {
        {"line as long as the buffer allows", longest + "\r\n", 'g', 1, 0},
        {"one byte more", longest + "n\r\n", 'c', 0, 0},
        {"100 KB friendly name", joi + QByteArray(100 * 1024, 'n') + "\r\n", 'c', 0, 0},
        {"offered name that fits", offer(QByteArray(capacity / 2, 'f')), 'g', 0, 1},
        {"64 KB offered name", offer(QByteArray(64 * 1024, 'f')), 'g', 0, 0},
        {"64 KB offered name in UTF-8", offer(QString(16 * 1024, QChar(0xAC00)).toUtf8()), 'g', 0,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Switchboard s;
        s.server.send(0, row.bytes);
        EXPECT_EQ(s.Outcome(), row.outcome);
        EXPECT_EQ(s.owner.count(EV("JOI")), row.joined);
        EXPECT_EQ(static_cast<int>(s.Offers().size()), row.offered);
        ExpectNothingHalfMade(s);
    }
}

// Answers to file offers from the wrong member, for offers never accepted or
// going the other way: none starts a transfer, opens our file-send server or
// cancels someone else's offer.
TEST(SwitchboardMalformedTest, AnswersToOffersFromTheWrongSide) {
    enum Known { kTheirOffer, kOurOffer };
    struct Row {
        const char* name;
        Known known;
        bool weAccepted;
        QByteArray from;
        QByteArray fields;
        int receives;         // receive connections started
        int portAsked;        // our file-send server asked for its port
        int cancelled;        // the offer reported cancelled
        bool answeredCancel;  // we answered with a CANCEL
    };
    const QByteArray address =
        "IP-Address: 127.0.0.1\r\nIP-Address-Internal: 127.0.0.1\r\nPort: 6891\r\nAuthCookie: "
        "99\r\n";
    const std::vector<Row> rows = {
        {"their address, accepted", kTheirOffer, true, "bob@x.test",
         "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n" + address, 1, 0, 0, false},
        {"their address, never accepted", kTheirOffer, false, "bob@x.test",
         "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n" + address, 0, 0, 0, false},
        {"a third member's address", kTheirOffer, true, "eve@x.test",
         "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n" + address, 0, 0, 0, false},
        {"an accept with no address for their offer", kTheirOffer, true, "bob@x.test",
         "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n", 0, 0, 0, false},
        {"an address for our own offer", kOurOffer, false, "bob@x.test",
         "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n" + address, 0, 1, 0, false},
        {"a third member cancels their offer", kTheirOffer, false, "eve@x.test",
         "Invitation-Command: CANCEL\r\nInvitation-Cookie: 4242\r\nCancel-Code: REJECT\r\n", 0, 0,
         0, false},
        {"they cancel their offer", kTheirOffer, false, "bob@x.test",
         "Invitation-Command: CANCEL\r\nInvitation-Cookie: 4242\r\nCancel-Code: TIMEOUT\r\n", 0, 0,
         1, false},
        {"an accept for a cookie never issued", kOurOffer, false, "bob@x.test",
         "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 31337\r\n", 0, 0, 0, true},
        {"a cancel for a cookie never issued", kOurOffer, false, "bob@x.test",
         "Invitation-Command: CANCEL\r\nInvitation-Cookie: 31337\r\nCancel-Code: REJECT\r\n", 0, 0,
         0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Switchboard s;
        s.known.outgoing = row.known == kOurOffer;
        if (s.known.outgoing)
            s.known.peerAccount.clear();
        if (row.weAccepted) {
            ASSERT_TRUE(s.sb.AcceptInvitation(QStringLiteral("4242")));
        }
        const qsizetype before = s.server.received(0).size();
        s.server.send(0, Msg(row.from + " Name", kInvite + row.fields + "\r\n"));
        EXPECT_EQ(s.Outcome(), 'g');
        EXPECT_EQ(s.receivesStarted, row.receives);
        EXPECT_EQ(s.owner.count(SOCK_SB::kServerPort), row.portAsked);
        EXPECT_EQ(s.owner.count(CFileTrans::kCancelled), row.cancelled);
        EXPECT_EQ(s.server.received(0).mid(before).contains("Invitation-Command: CANCEL"),
                  row.answeredCancel);
        if (row.known == kOurOffer && row.portAsked == 1) {
            // Taken as the receiver's accept: it gets a cookie of its own.
            EXPECT_EQ(s.known.peerAccount, "bob@x.test");
            EXPECT_NE(s.known.authCookie, "99");
        }
    }
}

}  // namespace
}  // namespace quillon::test
