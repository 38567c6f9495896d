// The user's texts against a scripted switchboard that acknowledges, refuses,
// forgets or drops them: every text ends acknowledged, sent again, or shown
// as not delivered.

#include "conv/Conversation.h"
#include "tests/conv/ConversationFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

class AcknowledgementTest : public SettingsFixture {
  protected:
    AcknowledgementTest() {
        conv.SetView(&view);
        conv.SetOwnIdentity(QStringLiteral("me@x.test"), QStringLiteral("Me"));
        conv.SetOwnFont(TahomaFont());
        conv.AddParticipant({"a@x.test", "A B", "", Presence::kOnline});
    }

    // Connection `index` of the scripted switchboard: log-in, call, and
    // a@x.test joins.
    void Join(int index) {
        wires.push_back(std::make_unique<WireReader>(server, index));
        ASSERT_TRUE(conv.OnReferral(Referral(server)));
        ASSERT_TRUE(server.waitForConnection(index));
        const QByteArray usr = NextLine();
        ASSERT_TRUE(usr.startsWith("USR ")) << usr.constData();
        server.send(index, "USR " + usr.split(' ')[1] + " OK me@x.test Me\r\n");
        ASSERT_TRUE(NextLine().startsWith("CAL "));
        Answer(index, "JOI a@x.test A%20B\r\n");
    }

    // The switchboard sends `lines`, then an error line as a marker (it
    // changes nothing); returns once the conversation has handled all of it.
    void Answer(int index, const QByteArray& lines) {
        const QByteArray number = QByteArray::number(++markers);
        server.send(index, lines + "217 " + number + "\r\n");
        const QString marker = QStringLiteral("error 217 ") + QString::fromLatin1(number);
        ASSERT_TRUE(WaitUntil([&] { return view.log.contains(marker); })) << marker.toStdString();
    }

    QByteArray NextLine() {
        QByteArray line;
        while (!line.endsWith("\r\n")) {
            const QByteArray byte = wires.back()->Next(1);
            if (byte.isEmpty())
                break;
            line += byte;
        }
        return line;
    }

    // The next text on the current connection: its transaction id, text and id.
    struct Sent {
        int trId = -1;
        QString text;
        QByteArray id;
    };
    Sent NextText() {
        const QByteArray command = wires.back()->NextText();
        const qsizetype body = command.indexOf("\r\n\r\n", command.indexOf("\r\n") + 2);
        return {command.split(' ').value(1).toInt(), QString::fromUtf8(command.mid(body + 4)),
                wires.back()->lastId};
    }

    QStringList NotDelivered() const {
        QStringList out;
        for (const MessageRecord& m : view.notDelivered)
            out << m.text;
        return out;
    }

    ScriptedServer server;
    RecordingOwner owner;
    ManualClock clock;
    RecordingView view;
    Conversation conv{&owner, clock};
    std::vector<std::unique_ptr<WireReader>> wires;
    int markers = 0;
};

struct AnswerCase {
    const char* name;
    QByteArray answers;  // to "t1" (transaction id 2) and "t2" (3)
    QStringList notDelivered;
    std::size_t unacknowledged;
};

class AnswerTest : public AcknowledgementTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, EachAnswerHasItsOutcome) {
    const AnswerCase& c = GetParam();
    Join(0);
    conv.Send(QStringLiteral("t1"));
    conv.Send(QStringLiteral("t2"));
    const Sent first = NextText(), second = NextText();
    ASSERT_EQ(first.trId, 2);
    ASSERT_EQ(second.trId, 3);
    EXPECT_FALSE(first.id.isEmpty());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(conv.UnacknowledgedCount(), 2u);
    EXPECT_TRUE(conv.HasUndeliveredMessages());

    Answer(0, c.answers);
    EXPECT_EQ(NotDelivered(), c.notDelivered);
    EXPECT_EQ(conv.UnacknowledgedCount(), c.unacknowledged);
    EXPECT_FALSE(conv.HasPendingMessages());
    EXPECT_EQ(conv.HasUndeliveredMessages(), c.unacknowledged > 0);
    EXPECT_TRUE(conv.HasSwitchboard());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(
        AnswerCase{"BothAcknowledged", "ACK 2\r\nACK 3\r\n", {}, 0},
        AnswerCase{"AcknowledgedOutOfOrder", "ACK 3\r\nACK 2\r\n", {}, 0},
        AnswerCase{"OneRefused", "ACK 2\r\nNAK 3\r\n", {"t2"}, 0},
        AnswerCase{"BothRefused", "NAK 3\r\nNAK 2\r\n", {"t2", "t1"}, 0},
        // The CAL had id 1: an answer for a command that is no text changes nothing.
        AnswerCase{"UnknownIds", "ACK 9\r\nNAK 1\r\nACK 3\r\n", {}, 1},
        AnswerCase{"AcknowledgedTwice", "ACK 2\r\nACK 2\r\n", {}, 1},
        AnswerCase{"RefusedAfterAcknowledged", "ACK 2\r\nNAK 2\r\n", {}, 1},
        AnswerCase{"AcknowledgedAfterRefused", "NAK 2\r\nACK 2\r\n", {"t1"}, 1},
        AnswerCase{"NoUsableId", "ACK\r\nACK x2\r\nNAK -3\r\nACK 2x\r\nACK 3 extra\r\n", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AcknowledgementTest, ALostSwitchboardsTextsGoFirstOnTheNextOneAndAreReportedWhenLostAgain) {
    Join(0);
    // More than may be unacknowledged at once: the rest wait in the queue.
    const int total = static_cast<int>(Conversation::kMaxUnacknowledged) + 2;
    QStringList texts;
    for (int i = 0; i < total; ++i) {
        texts << QStringLiteral("q%1").arg(i);
        conv.Send(texts.back());
    }
    std::vector<Sent> firstTry;
    for (std::size_t i = 0; i < Conversation::kMaxUnacknowledged; ++i)
        firstTry.push_back(NextText());
    EXPECT_TRUE(wires.back()->Idle());
    EXPECT_EQ(conv.UnacknowledgedCount(), Conversation::kMaxUnacknowledged);
    EXPECT_EQ(conv.PendingMessages().size(), 2u);

    // The switchboard drops: everything is pending again, in the order typed,
    // and a new switchboard is asked for at once.
    server.close(0);
    ASSERT_TRUE(WaitUntil([&] { return view.log.contains("closed"); }));
    EXPECT_EQ(conv.UnacknowledgedCount(), 0u);
    QStringList pending;
    for (const MessageRecord& m : conv.PendingMessages())
        pending << m.text;
    EXPECT_EQ(pending, texts);
    EXPECT_EQ(NotDelivered(), QStringList());
    EXPECT_EQ(owner.count(Conversation::kRoom), 1);
    EXPECT_TRUE(conv.HasUndeliveredMessages());

    // Sent once more on the next switchboard with the same message ids.
    Join(1);
    for (std::size_t i = 0; i < Conversation::kMaxUnacknowledged; ++i) {
        const Sent again = NextText();
        EXPECT_EQ(again.text, firstTry[i].text);
        EXPECT_EQ(again.id, firstTry[i].id);
        EXPECT_GT(again.trId, firstTry.back().trId);
    }
    // A refusal that names the first try's transaction arrives late: it is
    // no longer that text's id, so nothing changes.
    Answer(1, "NAK " + QByteArray::number(firstTry[0].trId) + "\r\n");
    EXPECT_EQ(NotDelivered(), QStringList());
    EXPECT_EQ(conv.UnacknowledgedCount(), Conversation::kMaxUnacknowledged);

    // Lost a second time: those texts are reported, each by its text; the two
    // never sent stay queued and a new switchboard is asked for again.
    server.close(1);
    ASSERT_TRUE(WaitUntil([&] { return view.log.count("closed") == 2; }));
    EXPECT_EQ(NotDelivered(), texts.mid(0, total - 2));
    EXPECT_EQ(conv.PendingMessages().size(), 2u);
    EXPECT_EQ(conv.PendingMessages().front().text, texts[total - 2]);
    EXPECT_EQ(owner.count(Conversation::kRoom), 2);
}

TEST_F(AcknowledgementTest, ATextNotAcknowledgedInTimeIsReported) {
    Join(0);
    conv.Send(QStringLiteral("slow"));
    conv.Send(QStringLiteral("later"));
    const Sent slow = NextText();
    clock.now += 1000;
    const Sent later = NextText();
    Answer(0, "ACK " + QByteArray::number(later.trId) + "\r\n");

    clock.now += Conversation::kAcknowledgementTimeout - 1000;
    ASSERT_TRUE(WaitUntil([&] { return !view.notDelivered.empty(); }, 5000));
    EXPECT_EQ(NotDelivered(), QStringList({"slow"}));
    EXPECT_FALSE(conv.HasUndeliveredMessages());
    // Its acknowledgement after all changes nothing more.
    Answer(0, "ACK " + QByteArray::number(slow.trId) + "\r\n");
    EXPECT_EQ(NotDelivered(), QStringList({"slow"}));
}

TEST_F(AcknowledgementTest, TheLastParticipantLeavingPutsUnacknowledgedTextsBackForTheNextJoin) {
    Join(0);
    conv.Send(QStringLiteral("b1"));
    const Sent first = NextText();
    Answer(0, "BYE a@x.test\r\n");
    EXPECT_TRUE(conv.IsWaiting());
    EXPECT_EQ(conv.UnacknowledgedCount(), 0u);
    ASSERT_EQ(conv.PendingMessages().size(), 1u);
    // The switchboard refuses it, nobody being left: not reported, it waits.
    server.send(0, "NAK " + QByteArray::number(first.trId) + "\r\n");
    server.send(0, "JOI a@x.test A%20B\r\n");
    const Sent again = NextText();
    EXPECT_EQ(again.text, QStringLiteral("b1"));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(NotDelivered(), QStringList());
    // The close question counts it while unacknowledged.
    EXPECT_FALSE(conv.HasPendingMessages());
    EXPECT_TRUE(conv.Close());
}

TEST_F(AcknowledgementTest, ACopyWithAMessageIdAlreadyShownIsNotShownAgain) {
    Join(0);
    const auto relay = [&](const QByteArray& from, const QByteArray& id, const QByteArray& text) {
        QByteArray payload =
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "X-MMS-IM-Format: FN=Tahoma; EF=; CO=0; CS=0; PF=0\r\n";
        if (!id.isEmpty())
            payload += QByteArray(SOCK_SB::kMessageIdHeader) + ": " + id + "\r\n";
        payload += "\r\n" + text;
        return "MSG " + from + " Name " + QByteArray::number(payload.size()) + "\r\n" + payload;
    };
    Answer(0, relay("a@x.test", "7f.1", "one") + relay("a@x.test", "7f.1", "one again") +
                  relay("m1@x.test", "7f.1", "same id, other sender") +
                  relay("a@x.test", "", "no id") + relay("a@x.test", "", "no id") +
                  relay("a@x.test", "7f.2", "two"));
    QStringList shown;
    for (const MessageRecord& m : view.received)
        shown << m.text;
    EXPECT_EQ(shown, QStringList({"one", "same id, other sender", "no id", "no id", "two"}));
}

}  // namespace
