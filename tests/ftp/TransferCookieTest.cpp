// Who may fetch our offered file: only the account that accepted it, with
// the cookie issued to it in our answer. Everyone else in the switchboard saw
// the invitation cookie, and that must get them nothing.

#include <gtest/gtest.h>

#include "conv/SOCK_SB.h"
#include "tests/ftp/SendTestFixture.h"
#include "tests/support/ScriptedServer.h"

namespace quillon::test {
namespace {

constexpr char kInvite[] =
    "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n";

class TransferCookieTest : public SendFixture {
  protected:
    TransferCookieTest() {
        m_offer = Offer(Pattern(10), QStringLiteral("4242"));
        // Not accepted yet: nobody holds a cookie for it.
        m_offer->authCookie.clear();
        m_offer->peerAccount.clear();
        m_sbOwner.answer = [this](const UserEvent& e) -> QVariant {
            if (e.code() == SOCK_SB::kFindTransfer)
                return e.text() == m_offer->cookie ? QVariant::fromValue(m_offer.get())
                                                   : QVariant();
            if (e.code() == SOCK_SB::kServerPort)
                return static_cast<int>(m_server.Port());
            return {};
        };
        m_sb.SetOwnAccount(QStringLiteral("me@x.test"));
        EXPECT_TRUE(m_sb.Connect(QStringLiteral("127.0.0.1"), QString::number(m_switchboard.port()),
                                 QStringLiteral("ck")));
        EXPECT_TRUE(m_switchboard.waitForTail(0, "USR 0 me@x.test ck\r\n"));
        m_sent = m_switchboard.received(0).size();
    }

    // An invitation message from `account`, relayed by the switchboard.
    void From(const QByteArray& account, const QByteArray& fields) {
        const QByteArray payload = kInvite + fields;
        m_switchboard.send(
            0, "MSG " + account + " Name " + QByteArray::number(payload.size()) + "\r\n" + payload);
    }

    // Our next MSG payload to the switchboard.
    QByteArray NextPayload() {
        QByteArray payload;
        EXPECT_TRUE(WaitUntil([&] {
            const QByteArray out = m_switchboard.received(0).mid(m_sent);
            const qsizetype eol = out.indexOf("\r\n");
            if (eol < 0)
                return false;
            const int length = out.left(eol).split(' ').last().toInt();
            if (out.size() < eol + 2 + length)
                return false;
            payload = out.mid(eol + 2, length);
            m_sent += eol + 2 + length;
            return true;
        }));
        return payload;
    }

    // USR with this account and cookie: FIL and the connection bound to the
    // offer, or CCL and the connection closed.
    bool Fetches(SendTestReceiver& receiver, const QByteArray& account, const QByteArray& cookie) {
        if (!receiver.Connect(m_server.Port()))
            return false;
        receiver.SendLine("VER MSNFTP");
        QByteArray line;
        EXPECT_TRUE(receiver.WaitForLine(line));
        receiver.SendLine("USR " + account + " " + cookie);
        EXPECT_TRUE(receiver.WaitForLine(line));
        if (line == "CCL") {
            EXPECT_TRUE(receiver.WaitForDisconnect());
            return false;
        }
        EXPECT_EQ(line, "FIL 10");
        return line.startsWith("FIL ");
    }

    std::unique_ptr<CFileTrans> m_offer;
    ScriptedServer m_switchboard;
    RecordingOwner m_sbOwner;
    SOCK_SB m_sb{&m_sbOwner};
    qsizetype m_sent = 0;
};

TEST_F(TransferCookieTest, OnlyTheAcceptingAccountWithItsCookieGetsTheFile) {
    // Before anyone accepted, the invitation cookie opens nothing.
    {
        SendTestReceiver early;
        EXPECT_FALSE(Fetches(early, "bob@x.test", "4242"));
    }

    From("bob@x.test", "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n\r\n");
    const QByteArray answer = NextPayload();
    const QByteArray auth = m_offer->authCookie.toLatin1();
    ASSERT_FALSE(auth.isEmpty());
    ASSERT_NE(auth, "4242");
    EXPECT_TRUE(answer.contains("\r\nAuthCookie: " + auth + "\r\n")) << answer.constData();
    EXPECT_EQ(m_offer->peerAccount, "bob@x.test");

    // A third member answers the invitation too, and tries to cancel it:
    // neither is taken from someone the offer does not belong to.
    From("eve@x.test", "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n\r\n");
    From("eve@x.test",
         "Invitation-Command: CANCEL\r\nInvitation-Cookie: 4242\r\nCancel-Code: REJECT\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return m_sbOwner.count(SOCK_SB::kFindTransfer) == 3; }));
    ProcessEvents();
    EXPECT_EQ(m_switchboard.received(0).size(), m_sent);
    EXPECT_EQ(m_offer->authCookie.toLatin1(), auth);
    EXPECT_EQ(m_offer->peerAccount, "bob@x.test");
    EXPECT_TRUE(m_offer->cancelCode.isEmpty());
    EXPECT_EQ(m_sbOwner.count(CFileTrans::kCancelled), 0);

    struct Row {
        const char* name;
        QByteArray account;
        QByteArray cookie;
    };
    const std::vector<Row> refused = {
        {"third member, invitation cookie", "eve@x.test", "4242"},
        {"accepting account, invitation cookie", "bob@x.test", "4242"},
        {"third member, issued cookie", "eve@x.test", auth},
        {"account only", "bob@x.test", ""},
        {"cookie without account", auth, ""},
        {"issued cookie with a suffix", "bob@x.test", auth + "0"},
        {"account with a suffix", "bob@x.test.evil", auth},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        SendTestReceiver thief;
        EXPECT_FALSE(Fetches(thief, row.account, row.cookie));
        EXPECT_EQ(m_offer->sendConnection, nullptr);
    }
    ASSERT_TRUE(WaitUntil([&] { return m_server.PendingCount() == 0; }));

    // The one who accepted gets the whole file (accounts compare without case).
    SendTestReceiver bob;
    ASSERT_TRUE(Fetches(bob, "Bob@X.test", auth));
    bob.RequestFile();
    ASSERT_TRUE(bob.WaitForEnd(10));
    EXPECT_EQ(bob.data, Pattern(10));
}

}  // namespace
}  // namespace quillon::test
