// Notification-server lines cut short after each of their fields, read by a
// signed-in session over a real socket and applied to the contact model as
// the main window does. Each cut ends with the session going on (a challenge
// sent after it is answered) or the connection closed, and never leaves a
// half-made record behind or loses one that was there.

#include <QRegularExpression>

#include "contacts/SockNsListCommands.h"
#include "net/SOCK_NS.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/support/ScriptedServer.h"

namespace quillon::test {
namespace {

// Hands the session's events to the model, as the main window does.
class ModelHub : public QObject {
  public:
    ContactModel* model = nullptr;

  protected:
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e)
            return;
        if (model)
            model->ApplySessionEvent(e->code(), e->text());
    }
};

// A signed-in session whose list holds one group and one contact.
struct Session {
    Session() {
        hub.model = &model;
        ns.SetTicketSource([](const QString&, const QString&, const QString&) {
            return QStringLiteral("t=T&p=P");
        });
        ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
    }

    bool SignIn() {
        if (!ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")) ||
            !server.waitForConnection(0) || !server.waitForTail(0, "MSNP8 CVR0\n"))
            return false;
        server.send(0, "VER 0 MSNP8 CVR0\r\n");
        if (!server.waitForTail(0, "me@x.test\r\n"))
            return false;
        server.send(0, "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://x\r\n");
        if (!server.waitForTail(0, "TWN I me@x.test\r\n"))
            return false;
        server.send(0, "USR 2 TWN S lc=1\r\n");
        if (!server.waitForTail(0, " \r\n"))
            return false;
        server.send(0, "USR 3 OK me@x.test Me 1 0\r\n");
        if (!server.waitForTail(0, "SYN 4 0\r\n"))
            return false;
        server.send(0, "SYN 4 9 1 1\r\nLSG 0 Friends 0\r\nLST ann@x.test Ann 11 0\r\n");
        return server.waitForTail(0, "CHG 5 NLN 0\r\n");
    }

    // Sends a challenge: 'g' once its answer came back (the session read
    // everything before it and goes on), 'c' once the connection closed
    // without it, '?' when neither happened in time.
    char Outcome(int probe) {
        const QByteArray challenge = "probe" + QByteArray::number(probe);
        const QByteArray answer = SOCK_NS::ChallengeAnswer(challenge);
        server.send(0, "CHL 0 " + challenge + "\r\n");
        WaitUntil([&] { return server.received(0).endsWith(answer) || !server.isConnected(0); });
        if (server.received(0).endsWith(answer))
            return 'g';
        return server.isConnected(0) ? '?' : 'c';
    }

    ScriptedServer server;
    ModelHub hub;
    SOCK_NS ns{&hub};
    SockNsListCommands wire{ns};
    FakeTree tree;
    ManualClock clock{1000};
    ContactModel model{tree, wire, &hub, clock};
};

struct FullLine {
    QByteArray line;
    // What the line cut after its first, second ... field ends in: 'g' the
    // session goes on, 'c' the connection is closed.
    const char* cuts;
};

// The lines the session and the model handle, each whole.
const std::vector<FullLine>& FullLines() {
    static const std::vector<FullLine> lines = {
        {"VER 9 MSNP8 CVR0", "ggg"},
        {"CVR 9 6.0.0602 6.0.0602 1.0.0000 http://x http://x", "gggggg"},
        // A referral with no type or no usable address ends the session: it
        // cannot be followed, and the sign-in waits for it.
        {"XFR 9 NS 127.0.0.1:1 0 127.0.0.1:1863", "ccccc"},
        {"XFR 9 SB 127.0.0.1:1864 CKI 1234.5678", "ccggg"},
        {"USR 9 OK me@x.test Me 1 0", "ccgggg"},
        {"SYN 9 10 0 0", "gggg"},
        {"GTC 9 10 A", "ggg"},
        {"BLP 9 10 AL", "ggg"},
        {"LSG 3 Work 0", "ggg"},
        {"LST bob@x.test Bob%20B 11 0", "gggg"},
        {"ADD 9 FL carl@x.test Carl 0", "ggggg"},
        {"ADD 9 RL dora@x.test Dora", "gggg"},
        {"ADD 9 AL ann@x.test Ann", "gggg"},
        {"REM 9 FL ann@x.test 0", "gggg"},
        {"REM 9 BL ann@x.test", "ggg"},
        {"REA 9 10 me@x.test New%20Me", "gggg"},
        {"ILN 9 NLN ann@x.test Ann%20L", "gggg"},
        {"NLN BSY ann@x.test Ann%20Busy", "ggg"},
        {"FLN ann@x.test", "g"},
        {"CHG 9 NLN 0", "ggg"},
        {"CHL 0 15570131571988941333", "gg"},
        {"QRY 9", "g"},
        {"RNG 1234 127.0.0.1:1864 CKI 99.88 ann@x.test Ann", "gggggg"},
        {"BPR 10 ann@x.test PHH 123", "gggg"},
        {"PRP 9 10 MFN Me", "gggg"},
        {"ADG 9 10 New%20Group 4 0", "ggggg"},
        {"RMG 9 10 0", "ggg"},
        {"REG 9 10 0 Renamed 0", "ggggg"},
        {"201 9", "g"},
        {"911 9", "g"},
        {"OUT OTH", "c"},
    };
    return lines;
}

// The first `fields` fields of `line`, and again with the blank after them.
QList<QByteArray> Cuts(const QByteArray& line, int fields) {
    const QList<QByteArray> words = line.split(' ');
    const QByteArray cut = words.mid(0, fields).join(' ');
    return {cut, cut + ' '};
}

class MissingFieldsTest : public ContactFixture {};

TEST_F(MissingFieldsTest, EveryNotificationLineCutAfterEachField) {
    static const QRegularExpression kAccountShape(QStringLiteral("^[^\\s]+$"));
    int cases = 0;
    for (const FullLine& full : FullLines()) {
        const int fieldCount = static_cast<int>(full.line.split(' ').size());
        for (int fields = 1; fields < fieldCount; ++fields) {
            for (const QByteArray& cut : Cuts(full.line, fields)) {
                SCOPED_TRACE(cut.constData());
                ++cases;
                Session s;
                ASSERT_TRUE(s.SignIn()) << s.server.received(0).constData();
                s.server.send(0, cut + "\r\n");
                ASSERT_EQ(qstrlen(full.cuts), fieldCount - 1);
                const qsizetype before = s.server.received(0).size();
                EXPECT_EQ(s.Outcome(cases), full.cuts[fields - 1]);
                // Signed in and listed already: neither is run again.
                if (full.line.startsWith("USR ")) {
                    EXPECT_FALSE(s.server.received(0).mid(before).contains("SYN"));
                }
                if (full.line.startsWith("SYN ")) {
                    EXPECT_FALSE(s.server.received(0).mid(before).contains("CHG"));
                }
                ProcessEvents();

                // Nothing half-made: every record has a whole account under its
                // own key, every group an id; the contact from the list is kept.
                for (const auto& [key, record] : s.model.Contacts()) {
                    EXPECT_EQ(key, record->account);
                    EXPECT_TRUE(kAccountShape.match(record->account).hasMatch())
                        << "record for \"" << qPrintable(record->account) << "\"";
                }
                for (const auto& [id, name] : s.model.Groups())
                    EXPECT_FALSE(id.trimmed().isEmpty());
                ASSERT_NE(s.model.Find(QStringLiteral("ann@x.test")), nullptr);
                EXPECT_EQ(s.model.Find(QStringLiteral("ann@x.test"))->account, "ann@x.test");
            }
        }
    }
}

}  // namespace
}  // namespace quillon::test
