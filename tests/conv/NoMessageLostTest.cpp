// Thousands of texts from one signed-in client to another through the
// devserver, whose switchboard hangs up on the sender at random points: every
// text must arrive exactly once or be shown to the sender as not delivered.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "tests/conv/SignedInClient.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// 10,000 unless QUILLON_NO_LOSS_SENDS says otherwise (a slow sanitizer build).
int SendCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUILLON_NO_LOSS_SENDS", &ok);
    return ok && n > 0 ? n : 10000;
}

// The index a text carries: "n<index> ..." .
int IndexOf(const QString& text) {
    return text.mid(1, text.indexOf(QLatin1Char(' ')) - 1).toInt();
}

// How the switchboard hangs up: after writing out what it had answered, or
// as a server that dies, losing answers it had not sent yet (then texts it
// relayed are sent again, and the receiver must not show them twice).
struct DropKind {
    const char* name;
    QByteArray suffix;  // after "sb-drop <account>"
};

class NoMessageLostTest : public ::testing::TestWithParam<DropKind> {};

TEST_P(NoMessageLostTest, DropsAtRandomPointsLoseNoTextSilentlyAndDeliverNoneTwice) {
    // Tens of thousands of protocol lines: the trace would only slow this down
    // (QUILLON_NO_LOSS_TRACE keeps it, to follow a failure).
    if (qEnvironmentVariableIsEmpty("QUILLON_NO_LOSS_TRACE"))
        QLoggingCategory::setFilterRules(QStringLiteral("quillon.trace=false"));
    LocalService service(Accounts());
    ASSERT_TRUE(service.started);

    const int total = SendCount();
    Client demo(QStringLiteral("Tahoma")), pal(QStringLiteral("Tahoma"));
    ASSERT_TRUE(demo.SignIn(kDemo));
    ASSERT_TRUE(pal.SignIn(kFriend));
    ASSERT_TRUE(WaitUntil([&] { return demo.model.Find(kFriend)->status == Presence::kOnline; }));
    Conversation* mine = demo.router.OpenConversation(kFriend);
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !mine->IsWaiting(); }, 10000));

    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> burstSize(1, 120);
    std::uniform_int_distribution<int> dropGap(50, 400);
    int nextDrop = dropGap(random);
    int drops = 0;
    int sent = 0;
    while (sent < total) {
        // As the user does: keys are pressed before a text is sent, which
        // asks for a switchboard when there is none.
        mine->OnKeyPress();
        const int burst = std::min(burstSize(random), total - sent);
        for (int i = 0; i < burst; ++i) {
            mine->Send(QStringLiteral("n%1 보낸 메세지").arg(sent++));
            if (sent == nextDrop) {
                // Mid-burst: texts of this burst are in flight or still queued.
                if (service.server.sendControl("sb-drop " + kDemo.toLatin1() + GetParam().suffix))
                    ++drops;
                nextDrop += dropGap(random);
            }
        }
        // Keep the queue short, as a typing user would.
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!mine->HasSwitchboard() && !mine->IsAwaitingSwitchboard())
                    mine->OnKeyPress();
                return mine->PendingMessages().size() < 100;
            },
            20000))
            << "stuck at " << sent << " sent";
    }

    // Everything is acknowledged or reported; then what was acknowledged has
    // been relayed, and the friend's client has read it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (mine->HasPendingMessages() && !mine->HasSwitchboard() &&
                !mine->IsAwaitingSwitchboard())
                mine->OnKeyPress();
            return !mine->HasUndeliveredMessages();
        },
        30000))
        << mine->PendingMessages().size() << " pending, " << mine->UnacknowledgedCount()
        << " unacknowledged";

    std::map<int, int> delivered;  // index: copies shown to the friend
    std::set<int> reported;
    const auto count = [&] {
        delivered.clear();
        for (const auto& [conversation, view] : pal.views)
            for (const MessageRecord& m : view->received)
                ++delivered[IndexOf(m.text)];
        reported.clear();
        for (const MessageRecord& m : demo.View(mine).notDelivered)
            reported.insert(IndexOf(m.text));
    };
    const auto lostWithoutNotice = [&] {
        int lost = 0;
        for (int i = 0; i < total; ++i)
            if (!delivered.count(i) && !reported.count(i))
                ++lost;
        return lost;
    };
    WaitUntil(
        [&] {
            count();
            return lostWithoutNotice() == 0;
        },
        10000);
    count();

    int deliveredOnce = 0, deliveredTwice = 0, reportedButDelivered = 0;
    for (const auto& [index, copies] : delivered) {
        ++(copies == 1 ? deliveredOnce : deliveredTwice);
        if (reported.count(index))
            ++reportedButDelivered;
    }
    const int lost = lostWithoutNotice();
    std::printf(
        "no-message-lost (%s): sent %d, delivered %d, delivered twice %d, shown as not "
        "delivered %d (of which delivered after all %d), lost without notice %d, switchboard "
        "drops %d\n",
        GetParam().name, total, static_cast<int>(delivered.size()), deliveredTwice,
        static_cast<int>(reported.size()), reportedButDelivered, lost, drops);
    std::fflush(stdout);

    QStringList lostTexts;
    for (int i = 0; i < total && lostTexts.size() < 20; ++i)
        if (!delivered.count(i) && !reported.count(i))
            lostTexts << QString::number(i);
    EXPECT_EQ(lost, 0) << "lost, among others: " << lostTexts.join(' ').toStdString();
    EXPECT_EQ(deliveredTwice, 0);
    EXPECT_EQ(deliveredOnce + static_cast<int>(reported.size()) - reportedButDelivered, total);
    // The drops happened, and the texts did not all end reported instead.
    EXPECT_GT(drops, total / 400);
    EXPECT_GT(deliveredOnce, total * 9 / 10);
    // No text arrived that was never sent.
    EXPECT_TRUE(delivered.empty() ||
                (delivered.begin()->first >= 0 && delivered.rbegin()->first < total));
}

INSTANTIATE_TEST_SUITE_P(Drops, NoMessageLostTest,
                         ::testing::Values(DropKind{"AnswersSentFirst", ""},
                                           DropKind{"AnswersLost", " abort"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
