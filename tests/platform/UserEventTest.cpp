#include <gtest/gtest.h>
#include <QThread>

#include "platform/UserEvent.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::RecordingOwner;

namespace {

struct Counted : EventObject {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int* alive;
};

}  // namespace

TEST(EventCodeTest, LettersArePackedBigEndian) {
    EXPECT_EQ(EV("LST"), 0x4C5354u);
    EXPECT_EQ(EV("CALL"), 0x43414C4Cu);
    EXPECT_EQ(EV("STAT"), 0x53544154u);
    EXPECT_EQ(EV("800"), 0x383030u);
}

TEST(EventCodeTest, OnlyThreeUpperCaseLettersOrDigitsAreACommand) {
    const struct {
        QByteArray word;
        EventCode code;
    } cases[] = {
        {"USR", EV("USR")},
        {"911", EV("911")},
        {"800", EV("800")},
        {"X2Z", EV("X2Z")},
        {"", kNotACommand},
        {"g", kNotACommand},     // would be 103, authentication failed
        {"q", kNotACommand},     // 113, signed in
        {"\xC8", kNotACommand},  // 200, a mail notice
        {"OK", kNotACommand},
        {"\x01\x90", kNotACommand},  // 400, a switchboard event
        {"USRX", kNotACommand},
        {"CALL", kNotACommand},  // the program's own 'CALL'
        {"usr", kNotACommand},
        {"US\x01", kNotACommand},
        {QByteArray("U\0R", 3), kNotACommand},
        {"U-R", kNotACommand},
        {"LOG", kNotACommand},  // the program's own three-letter codes
        {"CLS", kNotACommand},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandCode(c.word), c.code) << c.word.toHex().constData();
    static_assert(CommandCode("LST") == EV("LST"));
}

TEST(UserEventTest, SentEventReturnsTheHandlersResultAtOnce) {
    RecordingOwner owner;
    owner.answer = [](const UserEvent& e) { return QVariant(e.text() + "!"); };
    EXPECT_EQ(SendUserEvent(&owner, 5, QStringLiteral("hi")).toString(), "hi!");
    ASSERT_EQ(owner.records().size(), 1u);
    EXPECT_FALSE(owner.records()[0].posted);
}

TEST(UserEventTest, PostedEventArrivesLaterAndOwnsItsObject) {
    int alive = 0;
    RecordingOwner owner;
    PostUserEvent(&owner, 200, std::make_unique<Counted>(&alive));
    EXPECT_TRUE(owner.records().empty());
    ASSERT_TRUE(owner.waitFor(200));
    EXPECT_TRUE(owner.records()[0].posted);
    EXPECT_EQ(alive, 1);  // the receiver took it
    owner.clear();
    EXPECT_EQ(alive, 0);
}

TEST(UserEventTest, UnhandledPostedObjectIsFreedWithTheReceiver) {
    int alive = 0;
    {
        auto owner = std::make_unique<RecordingOwner>();
        PostUserEvent(owner.get(), 200, std::make_unique<Counted>(&alive));
        EXPECT_EQ(alive, 1);
    }
    quillon::test::ProcessEvents();
    EXPECT_EQ(alive, 0);
    PostUserEvent(nullptr, 200, std::make_unique<Counted>(&alive));
    EXPECT_EQ(alive, 0);
}

TEST(UserEventTest, SendFromWorkerThreadWaitsForTheOwnersThread) {
    RecordingOwner owner;
    owner.answer = [&](const UserEvent&) {
        EXPECT_EQ(QThread::currentThread(), owner.thread());
        return QVariant(42);
    };
    QVariant result;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = SendUserEvent(&owner, EV("STAT"), 1); }));
    worker->start();
    ASSERT_TRUE(quillon::test::WaitUntil([&] { return worker->isFinished(); }));
    worker->wait();
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(owner.count(EV("STAT")), 1);
}
