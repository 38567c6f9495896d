/*
 * Tests SOCK_SB's file-transfer invitations against a scripted switchboard: the exact MSG payloads
 * it sends for its own invitations, accepts and cancels, and how it answers INVITE, ACCEPT and
 * CANCEL messages from a peer. The Invitations fixture logs a session in, answers the owner's
 * queries for a transfer by cookie and for the file-send server's port, and swaps the receive
 * starter for a recorder. Tests push invitation fields in through receive and read each outgoing
 * MSG back with nextPayload, which walks the server's byte log by each command's length field.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "conv/CFileTrans.h"
#include "conv/SOCK_SB.h"
#include "net/ExternalAddress.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Every invitation payload starts with these MIME headers, followed by the Invitation fields and a
// blank line.
constexpr char kHeader[] =
    "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n";

// A logged-in switchboard session on a scripted switchboard; the owner knows
// one outgoing transfer and answers the file-send server's port.
struct Invitations {
    Invitations() {
        known.cookie = QStringLiteral("4242");
        known.peerAccount = QStringLiteral("peer@x.test");
        // The lambda captures this, so it sees later changes to known and serverPort; the accept
        // test relies on that when it sets serverPort to 0.
        owner.answer = [this](const UserEvent& e) -> QVariant {
            // Only cookie 4242 finds a transfer; any other cookie gets an empty QVariant, which is
            // the unknown case in the cancel and accept tests.
            if (e.code() == SOCK_SB::kFindTransfer)
                return e.text() == known.cookie ? QVariant::fromValue(&known) : QVariant();
            if (e.code() == SOCK_SB::kServerPort)
                return serverPort;
            return {};
        };
        sb.SetOwnAccount(QStringLiteral("me@x.test"));
        // Records the transfer, auth cookie and candidates instead of starting a real receive
        // connection.
        sb.SetReceiveStarter(
            [this](CFileTrans& t, const QString& auth, const QList<TransferCandidate>& candidates) {
                started = &t;
                startedAuth = auth;
                startedCandidates = candidates;
            });
        EXPECT_TRUE(sb.Connect(QStringLiteral("127.0.0.1"), QString::number(server.port()), "ck"));
        EXPECT_TRUE(server.waitForTail(0, "USR 0 me@x.test ck\r\n"));
        // Skips past the login bytes so that nextPayload and the nothing-sent checks see only
        // traffic sent after it.
        sent = server.received(0).size();
    }
    // Delivers an invitation from peer@x.test with these fields.
    void receive(const QByteArray& fields) {
        // The length on the MSG line counts bytes of the payload, not characters, which matters
        // for the UTF-8 file names.
        const QByteArray payload = kHeader + fields;
        server.send(0, "MSG peer@x.test Peer%20Name " + QByteArray::number(payload.size()) +
                           "\r\n" + payload);
    }
    // The next MSG payload the client sent.
    QByteArray nextPayload() {
        // Waits for a whole command: a first line whose last field is a length, plus that many
        // bytes after its CRLF. For "MSG 1 N 120\r\n", eol is 11, so 133 bytes past sent are
        // needed.
        EXPECT_TRUE(WaitUntil([&] {
            const QByteArray out = server.received(0).mid(sent);
            const qsizetype eol = out.indexOf("\r\n");
            return eol > 0 && out.size() >= eol + 2 + out.mid(0, eol).split(' ').last().toInt();
        }));
        const QByteArray out = server.received(0).mid(sent);
        const qsizetype eol = out.indexOf("\r\n");
        const int length = out.left(eol).split(' ').last().toInt();
        EXPECT_TRUE(out.startsWith("MSG ")) << out.constData();
        EXPECT_TRUE(out.left(eol).contains(" N ")) << out.constData();
        // Moves past this command so the next call returns the one after it.
        sent += eol + 2 + length;
        return out.mid(eol + 2, length);
    }

    ScriptedServer server;
    RecordingOwner owner;
    SOCK_SB sb{&owner};
    CFileTrans known;
    int serverPort = 10001;
    CFileTrans* started = nullptr;
    QString startedAuth;
    QList<TransferCandidate> startedCandidates;
    qsizetype sent = 0;
};

}  // namespace

TEST(InvitationTest, OwnInvitationsHaveTheirExactPayloads) {
    Invitations s;
    QTemporaryDir dir;
    QFile file(dir.filePath("보고서.exe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();

    CFileTrans offer;
    offer.folder = dir.path();
    offer.fileName = QStringLiteral("보고서.exe");
    offer.cookie = QStringLiteral("123456");
    offer.nameSuffix = QStringLiteral("---");
    // SendFileInvitation reads the 5000-byte size from the file on disk, and the name suffix "---"
    // follows the UTF-8 name directly on the Application-File line.
    ASSERT_TRUE(s.sb.SendFileInvitation(offer));
    EXPECT_EQ(offer.fileSize, 5000);
    EXPECT_EQ(s.nextPayload(), QByteArray(kHeader) +
                                   "Application-Name: File Transfer\r\n"
                                   "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
                                   "Invitation-Command: INVITE\r\nInvitation-Cookie: 123456\r\n"
                                   "Application-File: " +
                                   QStringLiteral("보고서.exe").toUtf8() +
                                   "---\r\nApplication-FileSize: 5000\r\nConnectivity: U\r\n\r\n");

    // Accept and cancel only echo the cookie given, so they are sent even though no transfer has
    // cookie 77.
    ASSERT_TRUE(s.sb.AcceptInvitation("77"));
    EXPECT_EQ(s.nextPayload(),
              QByteArray(kHeader) +
                  "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 77\r\n"
                  "Launch-Application: FALSE\r\nRequest-Data: IP-Adderss:\r\n\r\n");
    ASSERT_TRUE(s.sb.CancelInvitation("77", "REJECT"));
    EXPECT_EQ(s.nextPayload(), QByteArray(kHeader) +
                                   "Invitation-Command: CANCEL\r\nInvitation-Cookie: 77\r\n"
                                   "Cancel-Code: REJECT\r\n\r\n");
}

TEST(InvitationTest, UnusableFilesAreNotOffered) {
    Invitations s;
    QTemporaryDir dir;
    QFile empty(dir.filePath("empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A missing file, an empty file and a directory are all refused before anything reaches the
    // switchboard.
    for (const QString& name :
         {QStringLiteral("missing.txt"), QStringLiteral("empty.txt"), QStringLiteral(".")}) {
        CFileTrans offer;
        offer.folder = dir.path();
        offer.fileName = name;
        EXPECT_FALSE(s.sb.SendFileInvitation(offer)) << qPrintable(name);
    }
    // Lets any stray write arrive before checking that the byte count has not moved.
    ProcessEvents();
    EXPECT_EQ(s.server.received(0).size(), s.sent);
}

TEST(InvitationTest, FileOfferBecomesATransferOwnedByTheConversation) {
    Invitations s;
    s.receive(
        "Application-Name: File Transfer\r\n"
        "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
        "Invitation-Command: INVITE\r\nInvitation-Cookie: 99\r\n"
        "Application-File: " +
        QStringLiteral("사진.jpg").toUtf8() +
        "\r\nApplication-FileSize: 123456\r\nConnectivity: N\r\n\r\n");
    // The display name reaches the offer decoded from "Peer%20Name", and the offer's owner is the
    // session's owner.
    ASSERT_TRUE(s.owner.waitFor(SOCK_SB::kFileOffered));
    const auto* offer =
        dynamic_cast<const CFileTrans*>(s.owner.find(SOCK_SB::kFileOffered)->object.get());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->fileName, QStringLiteral("사진.jpg"));
    EXPECT_EQ(offer->fileSize, 123456);
    EXPECT_EQ(offer->cookie, "99");
    EXPECT_EQ(offer->peerAccount, "peer@x.test");
    EXPECT_EQ(offer->peerName, "Peer Name");
    EXPECT_EQ(offer->owner, &s.owner);
}

TEST(InvitationTest, OtherApplicationsAreRefused) {
    Invitations s;
    s.receive(
        "Application-Name: NetMeeting\r\nApplication-GUID: "
        "{44BBA842-CC51-11CF-AAFA-00AA00B6015C}\r\n"
        "Invitation-Command: INVITE\r\nInvitation-Cookie: 5\r\n\r\n");
    // An application other than file transfer is cancelled with REJECT_NOT_INSTALLED, reported as
    // kDenied and never offered as a file.
    EXPECT_EQ(s.nextPayload(), QByteArray(kHeader) +
                                   "Invitation-Command: CANCEL\r\nInvitation-Cookie: 5\r\n"
                                   "Cancel-Code: REJECT_NOT_INSTALLED\r\n\r\n");
    ASSERT_TRUE(s.owner.waitFor(SOCK_SB::kDenied));
    EXPECT_EQ(s.owner.count(SOCK_SB::kFileOffered), 0);
}

TEST(InvitationTest, AcceptForAnUnknownCookieIsCancelled) {
    Invitations s;
    s.receive("Invitation-Command: ACCEPT\r\nInvitation-Cookie: 31337\r\n\r\n");
    // No transfer has cookie 31337, so the accept is answered with a TIMEOUT cancel.
    EXPECT_EQ(s.nextPayload(), QByteArray(kHeader) +
                                   "Invitation-Command: CANCEL\r\nInvitation-Cookie: 31337\r\n"
                                   "Cancel-Code: TIMEOUT\r\n\r\n");
}

TEST(InvitationTest, ReceiversAcceptGetsOurAddressesAndACookieOfItsOwn) {
    Invitations s;
    s.known.outgoing = true;
    s.known.peerAccount.clear();
    // The answer's IP-Address line carries this external address; it is cleared again below so
    // that other tests start without one.
    SetExternalAddress(QStringLiteral("203.0.113.9"));
    s.receive(
        "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n"
        "Launch-Application: FALSE\r\nRequest-Data: IP-Address:\r\n\r\n");
    const QByteArray answer = s.nextPayload();
    // The file-send server takes this cookie from the accepting account only;
    // the invitation cookie everyone saw proves nothing.
    EXPECT_EQ(s.known.peerAccount, "peer@x.test");
    EXPECT_FALSE(s.known.authCookie.isEmpty());
    EXPECT_NE(s.known.authCookie, s.known.cookie);
    EXPECT_EQ(answer, QByteArray(kHeader) +
                          "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n"
                          "IP-Address: 203.0.113.9\r\nIP-Address-Internal: 127.0.0.1\r\n"
                          "Port: 10001\r\nAuthCookie: " +
                          s.known.authCookie.toLatin1() + "\r\n\r\n");
    SetExternalAddress({});

    // Without a server port nothing is answered.
    s.serverPort = 0;
    s.receive("Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n\r\n");
    // The second port query shows that the accept was handled, yet with port 0 no answer was
    // written.
    ASSERT_TRUE(WaitUntil([&] { return s.owner.count(SOCK_SB::kServerPort) == 2; }));
    ProcessEvents();
    EXPECT_EQ(s.server.received(0).size(), s.sent);
}

TEST(InvitationTest, SendersAcceptStartsReceivingWithCandidatesInOrder) {
    Invitations s;
    ASSERT_TRUE(s.sb.AcceptInvitation(QStringLiteral("4242")));
    s.nextPayload();
    s.receive(
        "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 4242\r\n"
        "IP-Address: 198.51.100.1\r\nIP-Address-Internal: 10.0.0.2\r\nPort: 6891\r\n"
        "PortX: 11181\r\nPortX-Internal: 11180\r\nAuthCookie: 777\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return s.started != nullptr; }));
    EXPECT_EQ(s.started, &s.known);
    EXPECT_EQ(s.startedAuth, "777");
    const QList<TransferCandidate> expected = {
        {"10.0.0.2", 6891}, {"198.51.100.1", 6891}, {"10.0.0.2", 11180}, {"198.51.100.1", 11181}};
    EXPECT_EQ(s.startedCandidates, expected);
}

TEST(InvitationTest, CancelFromThePeerIsReportedWithItsCode) {
    Invitations s;
    s.receive(
        "Invitation-Command: CANCEL\r\nInvitation-Cookie: 4242\r\nCancel-Code: REJECT\r\n\r\n");
    ASSERT_TRUE(s.owner.waitFor(CFileTrans::kCancelled));
    EXPECT_EQ(s.known.cancelCode, "REJECT");
    s.receive("Invitation-Command: CANCEL\r\nInvitation-Cookie: 1\r\nCancel-Code: REJECT\r\n\r\n");
    s.receive("Invitation-Command: BOGUS\r\nInvitation-Cookie: 4242\r\n\r\n");
    // Waits for the lookups made by the later messages, then checks that only the first cancel,
    // for the known cookie, was reported.
    ASSERT_TRUE(WaitUntil([&] { return s.owner.count(SOCK_SB::kFindTransfer) == 2; }));
    EXPECT_EQ(s.owner.count(CFileTrans::kCancelled), 1);
}
