// MSNFTP command lines cut after each field, both ways over real sockets:
// what a receiver sends our file-send server, and what a sender sends our
// receive connection. Each run ends with the whole file delivered, or refused
// with the connection closed and nothing sent or kept.

#include <gtest/gtest.h>
#include <QDir>

#include "ftp/SOCK_RECV.h"
#include "tests/ftp/SendTestFixture.h"
#include "tests/support/ScriptedServer.h"

namespace quillon::test {
namespace {

// Builds the three-byte block header: a zero first byte, then the length low byte first. For
// example, 12 gives 00 0C 00. Only the low 16 bits of the length are kept.
QByteArray Header(int length) {
    QByteArray header(3, '\0');
    header[1] = static_cast<char>(length & 0xFF);
    header[2] = static_cast<char>((length >> 8) & 0xFF);
    return header;
}

// Takes its server (m_server) and the Offer and Pattern helpers from SendFixture unchanged; the
// subclass only gives the suite its name.
class MsnftpSendMissingFields : public SendFixture {};

// The receiver's side of the handshake with one line cut short. "Refused"
// means CCL, the connection closed and the offer left without a connection.
TEST_F(MsnftpSendMissingFields, ReceiverLinesCutAfterEachField) {
    // One handshake per row: the lines the receiver sends in order, and whether the whole file
    // must arrive or the server must refuse.
    struct Row {
        const char* name;
        QList<QByteArray> lines;
        bool delivered;
    };
    const std::vector<Row> rows = {
        {"whole", {"VER MSNFTP", "USR someone@example.com 4242", "TFR"}, true},
        {"VER without protocol", {"VER", "USR someone@example.com 4242", "TFR"}, true},
        {"VER with a blank", {"VER ", "USR someone@example.com 4242", "TFR"}, true},
        {"USR alone", {"VER MSNFTP", "USR", "TFR"}, false},
        {"USR with a blank", {"VER MSNFTP", "USR ", "TFR"}, false},
        {"USR without cookie", {"VER MSNFTP", "USR someone@example.com", "TFR"}, false},
        {"USR without cookie, blank", {"VER MSNFTP", "USR someone@example.com ", "TFR"}, false},
        {"USR with the cookie only", {"VER MSNFTP", "USR 4242", "TFR"}, false},
        {"TFR before USR", {"VER MSNFTP", "TFR", "USR someone@example.com 4242", "TFR"}, true},
        {"no VER", {"USR someone@example.com 4242", "TFR"}, true},
    };
    // Each row gets a fresh 3000-byte offer with cookie 4242 and a new receiver connection, and
    // unregisters the offer at the end, so no row meets an offer left by an earlier one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto offer = Offer(Pattern(3000), QStringLiteral("4242"));
        SendTestReceiver receiver;
        ASSERT_TRUE(receiver.Connect(m_server.Port()));
        QByteArray answers;
        for (const QByteArray& line : row.lines) {
            // Only a TFR sent after the server has answered FIL is the real request, which
            // RequestFile makes and then reads the data. A TFR before that, as in the "TFR before
            // USR" row, is sent below as a plain line.
            if (line == "TFR" && answers.contains("FIL ")) {
                receiver.RequestFile();
                break;
            }
            receiver.SendLine(line);
            // The server does not answer this early TFR, so waiting for an answer would only run
            // into the timeout.
            if (line.startsWith("TFR"))
                continue;  // unanswered before USR
            QByteArray answer;
            // Nothing arrived, or the connection is gone: the row ends here and the checks below
            // decide whether that was right.
            if (!receiver.WaitForLine(answer))
                break;
            answers += answer + "\n";
            // The server closes after CCL, so no later line of the row can be sent.
            if (answer == "CCL")
                break;
        }
        // Delivered: FIL announced the offer's 3000 bytes, and the receiver read all of them,
        // equal to the pattern.
        if (row.delivered) {
            EXPECT_TRUE(answers.contains("FIL 3000")) << answers.constData();
            ASSERT_TRUE(receiver.WaitForEnd(3000));
            EXPECT_EQ(receiver.data, Pattern(3000));
        } else {
            // Refused: the last answer was CCL, the server hung up, the offer never got a send
            // connection, and the receiver got no file bytes.
            EXPECT_TRUE(answers.endsWith("CCL\n")) << answers.constData();
            EXPECT_TRUE(receiver.WaitForDisconnect());
            EXPECT_EQ(offer->sendConnection, nullptr);
            EXPECT_TRUE(receiver.data.isEmpty());
        }
        m_server.Unregister(offer.get());
    }
}

// The sender's lines with fields left out: the offer's own name and size
// count, so the file arrives whole either way.
class MsnftpReceiveMissingFields : public ::testing::Test {
  protected:
    // Installs a settings store in the temporary directory, which the destructor swaps back out,
    // and makes the "in" folder the files are received into.
    MsnftpReceiveMissingFields() {
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
        QDir(m_dir.path()).mkdir(QStringLiteral("in"));
    }
    ~MsnftpReceiveMissingFields() override { InstallSettings(std::move(m_previous)); }

    QString Inbox() const { return m_dir.filePath(QStringLiteral("in")); }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;
};

// Here SOCK_RECV is the receiver and ScriptedServer plays the sender. Each step waits for the
// receiver's line before the sender answers, so the lines cannot cross.
TEST_F(MsnftpReceiveMissingFields, SenderLinesCutAfterEachField) {
    const QByteArray data = "twelve bytes";
    struct Row {
        const char* name;
        QByteArray ver;
        QByteArray fil;
        QByteArray after;  // sent after the data
    };
    const std::vector<Row> rows = {
        {"whole", "VER MSNFTP", "FIL 12", ""},
        {"VER alone", "VER", "FIL 12", ""},
        {"VER with a blank", "VER ", "FIL 12", ""},
        {"FIL alone", "VER MSNFTP", "FIL", ""},
        {"FIL with a blank", "VER MSNFTP", "FIL ", ""},
        {"FIL with another size", "VER MSNFTP", "FIL 5", ""},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer sender;
        RecordingOwner owner;
        CFileTrans transfer;
        transfer.owner = &owner;
        transfer.peerAccount = QStringLiteral("peer@x.test");
        // A new name for each row, so files left by earlier rows never push a later one to a
        // numbered name.
        transfer.fileName = QStringLiteral("cut-%1.txt").arg(++index);
        // The size comes from the offer (12). The rows with a missing FIL size, or with FIL 5,
        // still expect all 12 bytes, because this size is the one the receive goes by.
        transfer.fileSize = data.size();
        transfer.folder = Inbox();
        SOCK_RECV::Start(transfer, QStringLiteral("77"), QStringLiteral("me@x.test"),
                         {{QStringLiteral("127.0.0.1"), sender.port()}});
        // Connection 0 is this row's only connection, because each row has its own ScriptedServer.
        ASSERT_TRUE(sender.waitForTail(0, "VER MSNFTP\r\n"));
        sender.send(0, row.ver + "\r\n");
        // USR carries the account and then the cookie, as passed to Start.
        ASSERT_TRUE(sender.waitForTail(0, "USR me@x.test 77\r\n"));
        sender.send(0, row.fil + "\r\n");
        ASSERT_TRUE(sender.waitForTail(0, "TFR\r\n"));
        // The whole 12-byte file goes as one block behind its header.
        sender.send(0, Header(static_cast<int>(data.size())) + data);
        ASSERT_TRUE(owner.waitFor(CFileTrans::kReceived));
        EXPECT_EQ(owner.count(CFileTrans::kCancelled), 0);
        QFile file(QDir(Inbox()).filePath(transfer.fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), data);
        // The receiver ends a complete file with this BYE line, the same in every row.
        EXPECT_TRUE(sender.waitForTail(0, "BYE 16777989\r\n"));
    }
}

}  // namespace
}  // namespace quillon::test
