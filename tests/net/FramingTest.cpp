/*
 * Sends bytes from a ScriptedServer over a loopback socket to a SOCK_CLIENT subclass and checks
 * how the client splits them into lines and payloads. LineProbe overrides the client's callbacks
 * to log each framed byte, line, dropped payload and close error, and it switches the client into
 * payload mode through SetPayloadLength. Connected builds the server and a probe with a chosen
 * buffer capacity, and waits until both sides see the connection. The tests cover line ends, chunk
 * splits, payloads, a false return from OnLine, overflow and reconnecting.
 */
#include <gtest/gtest.h>
#include <cerrno>

#include "net/SOCK_CLIENT.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::ScriptedServer;
using quillon::test::WaitUntil;

namespace {

// Records every line or payload; a line "PAYLOAD n" asks for an n-byte
// payload, a line "STOP" answers false.
class LineProbe : public SOCK_CLIENT {
  public:
    using SOCK_CLIENT::SOCK_CLIENT;
    // Payloads are stored with a "payload:" prefix, to tell them apart from lines.
    std::vector<QByteArray> lines;
    // The number of bytes passed to OnByte, which feed uses to know that a chunk has been
    // consumed.
    qsizetype framed = 0;
    // Stays -1 until OnConnect runs; 0 is what Connected waits for.
    int connected = -1;
    // Stays -1 until OnClose runs.
    int closeError = -1;
    std::vector<int> dropped;

  protected:
    void OnConnect(int error) override { connected = error; }
    void OnPayloadDropped(int length) override { dropped.push_back(length); }
    void OnClose(int error) override { closeError = error; }
    bool OnByte(char byte) override {
        ++framed;
        return SOCK_CLIENT::OnByte(byte);
    }
    bool OnLine(const char* bytes, int length) override {
        // The client's buffer must hold a NUL right after the line.
        EXPECT_EQ(bytes[length], '\0');
        const QByteArray line(bytes, length);
        // A nonzero payload length during OnLine means that this call delivers a payload, not a
        // line.
        lines.push_back(PayloadLength() > 0 ? "payload:" + line : line);
        // Only in line mode, so a payload that begins with "PAYLOAD " does not start another one.
        if (line.startsWith("PAYLOAD ") && PayloadLength() == 0)
            SetPayloadLength(line.mid(8).toInt());
        return line != "STOP";
    }
};

struct Connected {
    explicit Connected(int capacity = SOCK_CLIENT::kDefaultCapacity) : client(capacity) {
        EXPECT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), server.port()));
        EXPECT_TRUE(WaitUntil([&] { return client.connected == 0; }));
        EXPECT_TRUE(server.waitForConnection());
    }
    // Sends each chunk as its own read: the next goes out once the client has framed the last.
    void feed(const std::vector<QByteArray>& chunks) {
        // total is cumulative: for the chunks "ON" and "E 1\r", the waits are for 2 framed bytes,
        // then 6.
        qsizetype total = 0;
        for (const QByteArray& chunk : chunks) {
            total += chunk.size();
            server.send(0, chunk);
            EXPECT_TRUE(WaitUntil([&] { return client.framed >= total; }));
        }
    }
    ScriptedServer server;
    LineProbe client;
};

struct FramingCase {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<QByteArray> lines;
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

}  // namespace

TEST_P(FramingTest, DeliversWholeLinesAndPayloads) {
    Connected c;
    c.feed(GetParam().chunks);
    EXPECT_EQ(c.client.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTest,
    ::testing::Values(
        FramingCase{"CrLf", {"XYZ 1\r\n"}, {"XYZ 1"}},
        FramingCase{"LfAlone", {"XYZ 1\n"}, {"XYZ 1"}},
        FramingCase{"CrInsideLineDropped", {"XY\rZ\n"}, {"XYZ"}},
        FramingCase{"EmptyLinesSkipped", {"\r\n\r\n"}, {}},
        FramingCase{"TwoCommandsInOneRead", {"ONE 1\r\nTWO 2\r\n"}, {"ONE 1", "TWO 2"}},
        FramingCase{"OneCommandOverThreeReads", {"ON", "E 1\r", "\nTWO 2\r\n"}, {"ONE 1", "TWO 2"}},
        FramingCase{"PayloadWithCrLfInside",
                    {"PAYLOAD 5\r\nxy\r\nzNEXT\r\n"},
                    {"PAYLOAD 5", "payload:xy\r\nz", "NEXT"}},
        FramingCase{"PayloadSplitAcrossReads",
                    {"PAYLOAD 5\r\nx", "y\r", "\nz", "AFTER\n"},
                    {"PAYLOAD 5", "payload:xy\r\nz", "AFTER"}},
        FramingCase{"PayloadOfZeroStaysInLineMode", {"PAYLOAD 0\r\nA\r\n"}, {"PAYLOAD 0", "A"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramingFalseTest, FalseFromOnLineClosesAndDropsTheRestOfTheRead) {
    Connected c;
    // All three lines arrive in one read; nothing after STOP reaches OnLine.
    c.server.send(0, "FIRST\r\nSTOP\r\nLOST\r\n");
    ASSERT_TRUE(c.server.waitForDisconnect(0));
    EXPECT_EQ(c.client.lines, (std::vector<QByteArray>{"FIRST", "STOP"}));
    EXPECT_FALSE(c.client.IsOpen());
    EXPECT_EQ(c.client.closeError, -1);  // closing ourselves reports nothing
}

TEST(FramingOverflowTest, OverlongLinesCloseWithoutOverrun) {
    for (const QByteArray& input : {QByteArray(5000, 'a') + "\r\n",
                                    QByteArray("PAYLOAD 2000000\r\n") + QByteArray(100, 'p')}) {
        Connected c(64);
        c.server.send(0, input);
        ASSERT_TRUE(c.server.waitForDisconnect(0)) << input.left(20).constData();
        EXPECT_EQ(c.client.closeError, EMSGSIZE);
        // No delivered line may exceed the buffer.
        for (const QByteArray& line : c.client.lines)
            EXPECT_LT(line.size(), 64);
    }
    // Exactly capacity - 1 bytes still fit with their terminating NUL.
    Connected c(64);
    // 63 bytes plus the NUL exactly fill the 64-byte buffer.
    c.feed({QByteArray(63, 'b') + "\n"});
    EXPECT_EQ(c.client.lines, std::vector<QByteArray>{QByteArray(63, 'b')});
}

TEST(FramingOverflowTest, OversizedPayloadIsSkippedAndTheConnectionGoesOn) {
    Connected c(64);
    // The 9000-byte payload spans 5000 bytes in one read and 4000 in the next, and then a line
    // follows in the same read.
    c.feed({"PAYLOAD 9000\r\n" + QByteArray(5000, 'p'), QByteArray(4000, 'q') + "AFTER\r\n"});
    EXPECT_EQ(c.client.lines, (std::vector<QByteArray>{"PAYLOAD 9000", "AFTER"}));
    // The dropped length reported is the one that was claimed.
    EXPECT_EQ(c.client.dropped, std::vector<int>{9000});
    EXPECT_TRUE(c.client.IsConnected());
}

TEST(FramingSendTest, LongCommandGoesOutWhole) {
    Connected c;
    const QByteArray body(3000, 'q');
    ASSERT_TRUE(
        c.client.SendF("MSG 1 N %d\r\n%s", static_cast<int>(body.size()), body.constData()));
    const QByteArray expected = "MSG 1 N 3000\r\n" + body;
    ASSERT_TRUE(c.server.waitForBytes(0, expected.size()));
    EXPECT_EQ(c.server.received(0), expected);
}

TEST(FramingReconnectTest, ConnectAgainClosesTheOldAndStartsInLineMode) {
    Connected c;
    // This leaves the client in payload mode, with 4 of the 10 bytes read.
    c.feed({"PAYLOAD 10\r\nhalf"});
    EXPECT_EQ(c.client.PayloadLength(), 10);
    // A second Connect on an open client resets it to line mode at once.
    ASSERT_TRUE(c.client.Connect(QStringLiteral("127.0.0.1"), c.server.port()));
    EXPECT_EQ(c.client.PayloadLength(), 0);
    ASSERT_TRUE(c.server.waitForDisconnect(0));
    // The new connection is the server's second, index 1.
    ASSERT_TRUE(c.server.waitForConnection(1));
    ASSERT_TRUE(WaitUntil([&] { return c.client.IsConnected(); }));
    const qsizetype before = c.client.framed;
    c.server.send(1, "FRESH\r\n");
    // "FRESH\r\n" is 7 bytes.
    ASSERT_TRUE(WaitUntil([&] { return c.client.framed >= before + 7; }));
    EXPECT_EQ(c.client.lines.back(), "FRESH");
}
