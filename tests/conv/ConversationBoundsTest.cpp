// A switchboard peer that streams joins and file offers cannot make a
// conversation hold more than its bounds: the first offers and newcomers are
// kept, the rest refused or not listed, and the conversation goes on.

#include <gtest/gtest.h>
#include <QObject>

#include "conv/CFileTrans.h"
#include "conv/Conversation.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon {
namespace {

QByteArray Invitation(int cookie) {
    const QByteArray payload =
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n"
        "Application-Name: File Transfer\r\n"
        "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
        "Invitation-Command: INVITE\r\n"
        "Invitation-Cookie: " +
        QByteArray::number(cookie) +
        "\r\n"
        "Application-File: f" +
        QByteArray::number(cookie) + ".txt\r\nApplication-FileSize: 10\r\n\r\n";
    return "MSG peer@quillon.test peer " + QByteArray::number(payload.size()) + "\r\n" + payload;
}

QByteArray Account(int n) {
    return "u" + QByteArray::number(n) + "@quillon.test";
}

TEST(ConversationBoundsTest, StreamedJoinsAndOffersStayWithinTheBounds) {
    constexpr int kJoins = Conversation::kMaxParticipants + 50;
    constexpr int kOffers = Conversation::kMaxReceivedOffers + 40;
    QObject owner;
    Conversation conversation(&owner);
    conversation.SetOwnIdentity(QStringLiteral("me@quillon.test"), QStringLiteral("me"));
    test::ScriptedServer switchboard;
    ASSERT_TRUE(conversation.OnReferral(
        QStringLiteral("127.0.0.1:%1 CKI 17262740.1050826919.32308").arg(switchboard.port())));
    ASSERT_TRUE(switchboard.waitForConnection());

    QByteArray stream;
    for (int i = 0; i < kJoins; ++i)
        stream += "JOI " + Account(i) + " name" + QByteArray::number(i) + "\r\n";
    for (int i = 0; i < kOffers; ++i)
        stream += Invitation(1000 + i);
    // Known participants still change their names past the bound.
    stream += "JOI " + Account(0) + " renamed\r\n";
    switchboard.send(0, stream);

    // Every refused offer is answered with a cancel; the last one ends the wait.
    const QByteArray lastRefusal =
        "Invitation-Cookie: " + QByteArray::number(1000 + kOffers - 1) + "\r\nCancel-Code: REJECT";
    ASSERT_TRUE(test::WaitUntil([&] { return switchboard.received(0).contains(lastRefusal); }));
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto it = conversation.Participants().find(QString::fromLatin1(Account(0)));
        return it != conversation.Participants().end() && it->second.friendlyName == "renamed";
    }));

    EXPECT_EQ(conversation.Participants().size(), size_t{Conversation::kMaxParticipants});
    EXPECT_TRUE(conversation.Participants().count(
        QString::fromLatin1(Account(Conversation::kMaxParticipants - 1))));
    EXPECT_FALSE(conversation.Participants().count(
        QString::fromLatin1(Account(Conversation::kMaxParticipants))));

    ASSERT_EQ(conversation.Transfers().size(), size_t{Conversation::kMaxReceivedOffers});
    EXPECT_EQ(conversation.Transfers().front()->cookie, QStringLiteral("1000"));
    EXPECT_EQ(conversation.Transfers().back()->cookie,
              QString::number(1000 + Conversation::kMaxReceivedOffers - 1));
    const QByteArray sent = switchboard.received(0);
    EXPECT_EQ(sent.count("Cancel-Code: REJECT"), kOffers - Conversation::kMaxReceivedOffers);
    EXPECT_FALSE(sent.contains(
        "Invitation-Cookie: " + QByteArray::number(1000 + Conversation::kMaxReceivedOffers - 1) +
        "\r\nCancel-Code"));
    EXPECT_TRUE(conversation.HasSwitchboard());
}

}  // namespace
}  // namespace quillon
