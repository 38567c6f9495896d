/*
 * Tests CFileSend, which listens on the first free of five ports starting at m_basePort and hands
 * each incoming connection to the offer whose cookie it names. A connection stays pending until a
 * USR line with a matching cookie binds it to that offer's sendConnection, and bad input before
 * that must close and free it. Offers are registered and unregistered either directly or through
 * conversation events, and the server stops listening once its last offer is gone.
 */
#include <QTcpServer>
#include <memory>
#include <vector>

#include "conv/Conversation.h"
#include "tests/ftp/SendTestFixture.h"

namespace quillon::test {
namespace {

using SendServerTest = SendFixture;

TEST_F(SendServerTest, ListensOnTheFirstFreeOfFivePorts) {
    // taken ports at the start of the run -> expected offset, or -1 for "none"
    const std::vector<std::pair<int, int>> rows = {{0, 0}, {1, 1}, {4, 4}, {5, -1}};
    for (const auto& [taken, expected] : rows) {
        SCOPED_TRACE(taken);
        // The occupants and the server are destroyed at the end of each iteration, which frees the
        // ports for the next row.
        std::vector<std::unique_ptr<QTcpServer>> occupants;
        for (int i = 0; i < taken; ++i) {
            occupants.push_back(std::make_unique<QTcpServer>());
            ASSERT_TRUE(occupants.back()->listen(QHostAddress::Any, m_basePort + i));
        }
        CFileSend server;
        const quint16 port = server.Port();
        EXPECT_EQ(port, expected < 0 ? 0 : m_basePort + expected);
        EXPECT_EQ(server.IsOpen(), expected >= 0);
        EXPECT_EQ(server.Port(), port);  // asked again: the same server
    }
}

TEST_F(SendServerTest, TwoOffersShareOneServerThatStopsAfterTheLast) {
    const QByteArray first = Pattern(100), second = Pattern(200);
    auto a = Offer(first, QStringLiteral("1111"));
    auto b = Offer(second, QStringLiteral("2222"));
    const quint16 port = m_server.Port();
    ASSERT_NE(port, 0);

    SendTestReceiver ra, rb;
    // The handshakes run in the reverse order of the offers, so each connection has to be matched
    // by its cookie and not by when it arrived.
    ASSERT_TRUE(Handshake(rb, QStringLiteral("2222"), 200));
    ASSERT_TRUE(Handshake(ra, QStringLiteral("1111"), 100));
    EXPECT_EQ(m_server.Port(), port);
    EXPECT_NE(a->sendConnection, nullptr);
    EXPECT_NE(b->sendConnection, nullptr);
    EXPECT_EQ(m_server.PendingCount(), 0);

    m_server.Unregister(a.get());
    EXPECT_TRUE(m_server.IsOpen());
    m_server.Unregister(b.get());
    // The server closes only after the last unregister. Listening again on the same port shows
    // that the port was released.
    EXPECT_FALSE(m_server.IsOpen());
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::Any, port));
}

// What a stranger may send before authenticating: each must end in a clear
// answer and leave no connection behind.
TEST_F(SendServerTest, BadInputBeforeAuthenticationClosesAndIsFreed) {
    auto offer = Offer(Pattern(10), QStringLiteral("4242"));
    struct Row {
        const char* name;
        QByteArray bytes;
        QByteArray answer;
    };
    // "424" is a prefix of "4242" and is still refused, so a cookie must match exactly. An empty
    // answer means the connection must close with no reply. The binary row gives its length
    // because its bytes contain nulls.
    const std::vector<Row> rows = {
        {"wrong cookie", "VER MSNFTP\r\nUSR a@b.c 4243\r\n", "VER MSNFTP\r\nCCL\r\n"},
        {"cookie prefix", "USR a@b.c 424\r\n", "CCL\r\n"},
        {"no cookie", "USR\r\n", "CCL\r\n"},
        {"goodbye", "TFR\r\nBYE\r\n", ""},
        {"overlong line", QByteArray(5000, 'A'), ""},
        {"binary", QByteArray("\x01\x00\x00\xff\r\nUSR \xff\xfe\r\n", 14), "CCL\r\n"},
        {"early close", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.Port());
        // Waiting until the connection counts as pending before writing means the later drop to
        // zero shows that it was freed, not that it never arrived.
        ASSERT_TRUE(WaitUntil([&] { return m_server.PendingCount() == 1; }));
        QByteArray received;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
        // The early-close row aborts without writing, so only the freeing is checked and no answer
        // is compared.
        if (row.bytes.isEmpty())
            socket.abort();
        else
            socket.write(row.bytes);
        ASSERT_TRUE(WaitUntil([&] { return m_server.PendingCount() == 0; }));
        if (!row.bytes.isEmpty()) {
            EXPECT_TRUE(
                WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
            EXPECT_EQ(received, row.answer);
        }
        // No bad input may bind a connection to the offer.
        EXPECT_EQ(offer->sendConnection, nullptr);
    }
}

TEST_F(SendServerTest, UnauthenticatedConnectionsGoWithTheServer) {
    auto server = std::make_unique<CFileSend>();
    SendTestReceiver quiet, talking;
    ASSERT_TRUE(quiet.Connect(server->Port()));
    ASSERT_TRUE(talking.Connect(server->Port()));
    talking.SendLine("VER MSNFTP");
    QByteArray line;
    ASSERT_TRUE(talking.WaitForLine(line));
    // One silent connection and one halfway through its handshake are both still pending when the
    // server is destroyed.
    ASSERT_EQ(server->PendingCount(), 2);
    server.reset();  // LeakSanitizer checks that both connections went with it
    EXPECT_TRUE(quiet.WaitForDisconnect());
    EXPECT_TRUE(talking.WaitForDisconnect());
}

TEST_F(SendServerTest, SecondReceiverWithTheSameCookieIsRefused) {
    auto offer = Offer(Pattern(10), QStringLiteral("777"));
    SendTestReceiver first, second;
    ASSERT_TRUE(Handshake(first, QStringLiteral("777"), 10));
    // The bound session is kept so the test can show the refused second receiver did not replace
    // it.
    SOCK_SESSION* bound = offer->sendConnection.get();
    ASSERT_TRUE(second.Connect(m_server.Port()));
    second.SendLine("USR thief@example.com 777");
    QByteArray line;
    ASSERT_TRUE(second.WaitForLine(line));
    EXPECT_EQ(line, "CCL");
    EXPECT_TRUE(second.WaitForDisconnect());
    EXPECT_EQ(offer->sendConnection.get(), bound);

    // The first one still gets its file.
    first.RequestFile();
    ASSERT_TRUE(first.WaitForEnd(10));
    EXPECT_EQ(first.data, Pattern(10));
}

// The session hands the conversations' file events over as they come.
TEST_F(SendServerTest, AnswersTheConversationsFileEvents) {
    auto offer = Offer(Pattern(10), QStringLiteral("31337"));
    // The offer is unregistered first so that registration is exercised through the event on a
    // server with no offers.
    m_server.Unregister(offer.get());
    auto call = [&](EventCode code, const QVariant& data) {
        UserEvent event(code, data, false);
        EXPECT_TRUE(m_server.OnUserEvent(event));
        return event.result();
    };
    call(Conversation::kRegisterOffer, QVariant::fromValue(offer.get()));
    // Registering the same offer twice still counts it once.
    call(Conversation::kRegisterOffer, QVariant::fromValue(offer.get()));
    EXPECT_EQ(m_server.OfferCount(), 1);
    // No event asks for an offer by cookie; the lookup is a direct call.
    EXPECT_EQ(m_server.Find(QStringLiteral("31337")), offer.get());
    EXPECT_EQ(m_server.Find(QStringLiteral("3133")), nullptr);
    // The port event answers with the listening port, which here is the first of the five.
    EXPECT_EQ(call(Conversation::kServerPort, {}).toInt(), m_basePort);
    // Transfer-done removes the offer, and since it is the last one the server stops listening.
    call(Conversation::kTransferDone, QVariant::fromValue(offer.get()));
    EXPECT_EQ(m_server.OfferCount(), 0);
    EXPECT_FALSE(m_server.IsOpen());
    // OnUserEvent returns false for an event code it does not handle.
    UserEvent other(402, {}, false);
    EXPECT_FALSE(m_server.OnUserEvent(other));
}

}  // namespace
}  // namespace quillon::test
