/*
 * Drives file offers through a Conversation on a scripted switchboard. The fixture's owner answers
 * the conversation's questions (server port, receive folder) and records which transfers were
 * registered and later reported done. Each test checks both the bytes the client wrote and those
 * lists. Offers made before anyone joins are sent after the join. Incoming offers can be accepted,
 * refused or auto-accepted, and own offers withdrawn. The ends of transfers reach the owner, the
 * view and, for renamed files, the peer.
 */
#include <QFile>

#include "conv/Conversation.h"
#include "tests/conv/ConversationFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// A conversation with a@x.test on a scripted switchboard; the owner plays the
// session's file side (server port, receive folder, offer registry).
class ConversationFilesTest : public SettingsFixture {
  protected:
    ConversationFilesTest() {
        // The lambda reads folderAnswer when it is called, not when it is set, so a test can
        // change the answer between calls. Codes it does not handle get an empty string.
        owner.answer = [this](const UserEvent& e) -> QVariant {
            switch (e.code()) {
                case Conversation::kServerPort:
                    return 10000;
                case Conversation::kReceiveFolder:
                    return folderAnswer;
                case Conversation::kRegisterOffer:
                    // Pointers are kept as given, so tests compare them by identity with what
                    // OfferFiles returned.
                    registered.push_back(e.data().value<CFileTrans*>());
                    return {};
                case Conversation::kTransferDone:
                    unregistered.push_back(e.data().value<CFileTrans*>());
                    return {};
                default:
                    return QString();
            }
        };
        folderAnswer = dir.filePath(QStringLiteral("received"));
        conv.SetView(&view);
        conv.SetOwnIdentity(QStringLiteral("me@x.test"), QStringLiteral("Me"));
        conv.SetOwnFont(TahomaFont());
        conv.AddParticipant({"a@x.test", "A B", "", Presence::kOnline});
    }

    // wire.Next(expected) consumes only as many bytes as the expected line is long without
    // comparing them, so this follows the log-in and call order rather than checking their
    // content.
    void LogInAndJoin() {
        ASSERT_TRUE(conv.OnReferral(Referral(server)));
        ASSERT_TRUE(server.waitForConnection(0));
        wire.Next(QByteArray("USR 0 me@x.test 17.42\r\n"));
        server.send(0, "USR 0 OK me@x.test Me\r\n");
        wire.Next(QByteArray("CAL 1 a@x.test\r\n"));
        server.send(0, "JOI a@x.test A%20B\r\n");
        // Returns only after the JOI has been handled, so offers waiting for a participant have
        // been written by then.
        ASSERT_TRUE(WaitUntil([&] { return !conv.IsWaiting(); }));
    }

    // The payload of the next MSG the client sent.
    QByteArray NextPayload() {
        // Reads the MSG line byte by byte. Its last word is the payload length, which is then read
        // in one piece.
        QByteArray line;
        while (!line.endsWith("\r\n"))
            line += wire.Next(1);
        return wire.Next(line.trimmed().split(' ').last().toInt());
    }

    // The file holds `size` bytes of 'f', so the offered size can be checked against it.
    QString MakeFile(const QString& name, int size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'f'));
        return path;
    }

    // The switchboard delivers an invitation from a@x.test.
    void Invitation(const QByteArray& fields) {
        const QByteArray payload =
            "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n" +
            fields;
        server.send(0,
                    "MSG a@x.test A%20B " + QByteArray::number(payload.size()) + "\r\n" + payload);
    }

    // Declared before the conversation, whose end still reports to them.
    QVariant folderAnswer;  // an empty text: the user cancelled the folder dialog
    std::vector<CFileTrans*> registered, unregistered;
    QTemporaryDir dir;
    ScriptedServer server;
    RecordingOwner owner;
    ManualClock clock;
    RecordingView view;
    Conversation conv{&owner, clock};
    WireReader wire{server, 0};
};

}  // namespace

// Files are offered with no switchboard yet, so the invitations have to wait for the join below.
TEST_F(ConversationFilesTest, FilesDroppedBeforeAnyoneJoinsAreOfferedOnTheJoin) {
    const QString report = MakeFile(QStringLiteral("report.EXE"), 10);
    const QString photo = MakeFile(QStringLiteral("사진.jpg"), 20);
    const auto made = conv.OfferFiles({report, photo});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(registered, made);
    // The .EXE file goes out with "---" added to its name, as the payload below confirms; the .jpg
    // keeps its name.
    EXPECT_EQ(made[0]->nameSuffix, "---");
    EXPECT_EQ(made[1]->nameSuffix, "");
    EXPECT_NE(made[1]->cookie, made[0]->cookie);
    EXPECT_GT(made[0]->cookie.toLongLong(), 0);
    EXPECT_EQ(owner.count(Conversation::kRoom), 1);  // no switchboard yet: one is asked for

    LogInAndJoin();
    // The invitations come out in the order the files were given.
    const QByteArray first = NextPayload();
    EXPECT_TRUE(first.contains("Application-File: report.EXE---\r\n")) << first.constData();
    EXPECT_TRUE(first.contains("Invitation-Cookie: " + made[0]->cookie.toLatin1() + "\r\n"));
    EXPECT_TRUE(NextPayload().contains("Application-File: " + QStringLiteral("사진.jpg").toUtf8()));
    EXPECT_EQ(made[0]->fileSize, 10);
}

TEST_F(ConversationFilesTest, OffersAreAcceptedRefusedOrWithdrawn) {
    LogInAndJoin();
    Invitation(
        "Application-Name: File Transfer\r\n"
        "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
        "Invitation-Command: INVITE\r\nInvitation-Cookie: 11\r\n"
        "Application-File: a.txt\r\nApplication-FileSize: 5\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return conv.Transfers().size() == 1; }));
    CFileTrans* offer = conv.Transfers()[0].get();
    EXPECT_FALSE(offer->outgoing);

    // Keeps the folder under the temporary directory so that it can be put back after the loop.
    const QString chosen = folderAnswer.toString();
    // The user cancelled the folder dialog; an owner answering with no
    // folder at all is the same.
    for (const QVariant& none : {QVariant(QString()), QVariant(0), QVariant()}) {
        folderAnswer = none;
        EXPECT_FALSE(conv.AcceptTransfer(offer));
        EXPECT_TRUE(wire.Idle());
        EXPECT_TRUE(offer->folder.isEmpty());
    }
    folderAnswer = chosen;
    ASSERT_TRUE(conv.AcceptTransfer(offer));
    EXPECT_EQ(offer->folder, chosen);  // where the receive connection will write
    EXPECT_TRUE(NextPayload().contains("Invitation-Command: ACCEPT\r\nInvitation-Cookie: 11\r\n"));
    // An offer already accepted can still be refused, and refusing it sends a REJECT cancel with
    // its cookie.
    ASSERT_TRUE(conv.RefuseTransfer(offer));
    EXPECT_TRUE(NextPayload().contains("Invitation-Cookie: 11\r\nCancel-Code: REJECT\r\n"));
    EXPECT_FALSE(conv.RefuseTransfer(nullptr));
    EXPECT_FALSE(conv.WithdrawTransfer(offer));  // not ours to withdraw

    // The invitation for the own offer is read and dropped, so the next payload is the withdrawal.
    const auto mine = conv.OfferFiles({MakeFile("x.bin", 3)});
    NextPayload();
    // Withdrawing reports the transfer done to the owner and sends a TIMEOUT cancel.
    ASSERT_TRUE(conv.WithdrawTransfer(mine[0]));
    EXPECT_EQ(unregistered, mine);
    EXPECT_TRUE(NextPayload().contains("Cancel-Code: TIMEOUT\r\n"));
}

TEST_F(ConversationFilesTest, AutomaticAcceptTakesOffersAtOnce) {
    // With automatic accept on, the offer is accepted with no AcceptTransfer call, using the
    // folder the owner gives.
    Settings().Set(Key::kFileAccept, 1);
    LogInAndJoin();
    Invitation(
        "Application-Name: File Transfer\r\n"
        "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
        "Invitation-Command: INVITE\r\nInvitation-Cookie: 12\r\n"
        "Application-File: b.txt\r\nApplication-FileSize: 5\r\n\r\n");
    EXPECT_TRUE(NextPayload().contains("Invitation-Command: ACCEPT\r\nInvitation-Cookie: 12\r\n"));
}

TEST_F(ConversationFilesTest, EndsOfTransfersAreReportedAndBlockedFilesGetTheAdvice) {
    LogInAndJoin();
    const auto mine = conv.OfferFiles({MakeFile("setup.exe", 4), MakeFile("notes.txt", 4)});
    NextPayload();
    NextPayload();
    registered.clear();

    // Sent completely: unregistered, and the renaming advice goes out for the
    // blocked one only.
    mine[0]->transferred = mine[0]->fileSize;
    PostUserEvent(&conv, CFileTrans::kSent, QVariant::fromValue(mine[0]));
    // The advice goes out as a text, naming the sent name with "---" and the name the file should
    // have.
    const QByteArray advice = NextPayload();
    EXPECT_TRUE(advice.endsWith(QStringLiteral("차단 확장자 자동변환파일[setup.exe---]이므로 "
                                               "확장자를 변경[setup.exe]하시기 바랍니다.")
                                    .toUtf8()));
    // A send thread that ended short is no completed file.
    PostUserEvent(&conv, CFileTrans::kSent, QVariant::fromValue(mine[1]));
    ASSERT_TRUE(WaitUntil([&] { return unregistered.size() == 2; }));
    // The short send is reported as cancelled with SEND_FAILED, and no advice is written for it.
    EXPECT_TRUE(view.log.contains("cancelled notes.txt SEND_FAILED"));
    EXPECT_TRUE(wire.Idle());

    // The peer cancels an offer: reported and unregistered.
    Invitation("Invitation-Command: CANCEL\r\nInvitation-Cookie: " + mine[1]->cookie.toLatin1() +
               "\r\nCancel-Code: REJECT\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return unregistered.size() == 3; }));
    // The cancel code is taken from the peer's CANCEL invitation.
    EXPECT_EQ(mine[1]->cancelCode, "REJECT");

    // Events for a transfer that is not (or no longer) listed are ignored.
    CFileTrans stranger;
    // A transfer the conversation does not list must be ignored. ProcessEvents delivers the posted
    // event before the count is checked.
    PostUserEvent(&conv, CFileTrans::kReceived, QVariant::fromValue(&stranger));
    ProcessEvents();
    EXPECT_EQ(unregistered.size(), 3u);
}

// Destroying the conversation must report kTransferDone for each of its offers, in the order they
// were made. The same file offered twice gives two transfers.
TEST(ConversationFilesLifetimeTest, ClosingTheConversationUnregistersItsTransfers) {
    QTemporaryDir dir;
    QFile file(dir.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    RecordingOwner owner;
    std::vector<CFileTrans*> made;
    {
        // No view or switchboard is set, so the offers are only registered and then ended by the
        // destructor.
        Conversation conv(&owner);
        made = conv.OfferFiles({file.fileName(), file.fileName()});
    }
    std::vector<CFileTrans*> unregistered;
    // Only the kTransferDone records are kept; the pointers are compared as values after the
    // conversation is gone.
    for (const auto& r : owner.records())
        if (r.code == Conversation::kTransferDone)
            unregistered.push_back(r.data.value<CFileTrans*>());
    EXPECT_EQ(unregistered, made);
}
