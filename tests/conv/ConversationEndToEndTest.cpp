#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/ServiceConfig.h"
#include "app/SettingsStore.h"
#include "contacts/ContactModel.h"
#include "contacts/SockNsListCommands.h"
#include "conv/SwitchboardRouter.h"
#include "net/SOCK_NS.h"
#include "net/WireText.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/conv/ConversationFixture.h"
#include "tests/support/DevServerProcess.h"

using namespace quillon;
using namespace quillon::test;

namespace {

const QString kDemo = QStringLiteral("demo@quillon.test");
const QString kFriend = QStringLiteral("friend@quillon.test");
const QString kThird = QStringLiteral("third@quillon.test");

// Three accounts that all have each other on their lists.
QByteArray Accounts() {
    const QStringList all = {kDemo, kFriend, kThird};
    const QStringList names = {QStringLiteral("데모 사용자"), QStringLiteral("친구"),
                               QStringLiteral("셋째")};
    QJsonArray accounts;
    for (int i = 0; i < all.size(); ++i) {
        QJsonArray fl, al;
        for (const QString& other : all) {
            if (other == all[i])
                continue;
            fl.append(QJsonObject{{"account", other}, {"groups", QJsonArray{0}}});
            al.append(other);
        }
        accounts.append(
            QJsonObject{{"account", all[i]},
                        {"password", all[i].section('@', 0, 0)},
                        {"friendlyName", names[i]},
                        {"groups", QJsonArray{QJsonObject{{"id", 0}, {"name", "기타"}}}},
                        {"fl", fl},
                        {"al", al}});
    }
    return QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson();
}

// A signed-in client as the main window wires it: session, model, router,
// and a recording view for every conversation.
class Client : public QObject {
  public:
    explicit Client(const QString& fontName) {
        ns.SetOwner(this);
        ConfigureSession(ns, ServiceConfig::Read(Settings()));
        model.SetPresenceObserver(&router);
        MessageRecord font;
        font.fontName = fontName;
        font.colour = 0xff;
        router.SetOwnFont(font);
        router.SetCreatedHandler([this](Conversation& c) {
            auto view = std::make_unique<RecordingView>();
            c.SetView(view.get());
            views[&c] = std::move(view);
        });
    }
    ~Client() override { router.Clear(); }

    bool SignIn(const QString& account) {
        return ns.Connect(account, account.section('@', 0, 0)) &&
               WaitUntil([&] { return status == "NLN"; }, 30000);
    }
    RecordingView& View(Conversation* c) { return *views.at(c); }
    // The one conversation whose first participant is `account`.
    Conversation* With(const QString& account) {
        Conversation* found = router.FindConversation(account);
        if (found)
            return found;
        for (const auto& c : router.Conversations())
            if (c->FirstParticipant() && c->FirstParticipant()->account == account)
                return c.get();
        return nullptr;
    }

    SOCK_NS ns;
    FakeTree tree;
    SockNsListCommands commands{ns};
    ContactModel model{tree, commands, this};
    SwitchboardRouter router{model, [this] { return ns.RequestSwitchboard(); }};
    std::map<Conversation*, std::unique_ptr<RecordingView>> views;
    QString status;

  protected:
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        if (!e || model.ApplySessionEvent(e->code(), e->text()))
            return;
        switch (e->code()) {
            case EV("STAT"):
                e->setResult(QStringLiteral("NLN"));
                break;
            case EV("CHG"):
                status = e->text();
                break;
            case SOCK_NS::kSignedIn:
                router.SetOwnIdentity(ns.Account(), DecodeSpaces(e->text()));
                break;
            case EV("XFR"):
                router.OnReferral(e->text());
                break;
            case EV("RNG"):
                router.OnInvitation(e->text());
                break;
            case EV("800"):
            case EV("913"):
                router.OnSwitchboardRefused(e->code(), e->text());
                break;
            default:
                break;
        }
    }
};

bool Has(const Conversation* c, const QString& account) {
    return c && c->Participants().count(account) != 0;
}

}  // namespace

TEST(ConversationEndToEndTest, ThreeAccountsTalkThroughTheDevserver) {
    DevServerProcess server;
    ASSERT_TRUE(server.start(Accounts()));
    QTemporaryDir dir;
    auto previous = InstallSettings(std::make_unique<SettingsStore>(
        dir.filePath("quillon_unicode.ini"), dir.filePath("u.json")));
    Settings().CreateIniFile();
    Settings().SetString("CONFIG", "NS_HOST", "127.0.0.1");
    Settings().SetInt("CONFIG", "NS_PORT", server.dispatchPort());
    Settings().SetString("CONFIG", "NEXUS_URL", server.nexusUrl());
    Settings().SetString("CONFIG", "CA_FILE", server.caFile());

    {
        Client demo(QStringLiteral("맑은%20고딕")), pal(QStringLiteral("굴림")),
            third(QStringLiteral("Tahoma"));
        ASSERT_TRUE(demo.SignIn(kDemo));
        ASSERT_TRUE(pal.SignIn(kFriend));
        ASSERT_TRUE(third.SignIn(kThird));
        ASSERT_TRUE(WaitUntil([&] { return demo.model.Find(kFriend)->status == "NLN"; }));

        // The demo user opens a conversation; the friend's client answers the RNG.
        Conversation* mine = demo.router.OpenConversation(kFriend);
        ASSERT_NE(mine, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !mine->IsWaiting(); }, 10000));
        ASSERT_TRUE(WaitUntil([&] { return pal.With(kDemo) && !pal.With(kDemo)->IsWaiting(); }));
        Conversation* theirs = pal.With(kDemo);

        mine->OnKeyPress();
        ASSERT_TRUE(WaitUntil(
            [&] { return pal.View(theirs).log.filter("님이 메세지 입력중 입니다.").size() == 1; }));

        mine->Send(QStringLiteral("안녕하세요 친구!"));
        ASSERT_TRUE(WaitUntil([&] { return pal.View(theirs).received.size() == 1; }));
        const MessageRecord got = pal.View(theirs).received[0];
        EXPECT_EQ(got.text, QStringLiteral("안녕하세요 친구!"));
        EXPECT_EQ(got.fontName, QStringLiteral("맑은 고딕"));
        EXPECT_EQ(got.colour, 0xffu);
        EXPECT_EQ(got.senderAccount, kDemo);

        theirs->Send(QStringLiteral("반가워요 😀"));
        ASSERT_TRUE(WaitUntil([&] { return demo.View(mine).received.size() == 1; }));
        EXPECT_EQ(demo.View(mine).received[0].text, QStringLiteral("반가워요 😀"));
        EXPECT_EQ(demo.View(mine).received[0].fontName, QStringLiteral("굴림"));

        // A third participant is invited and leaves again.
        ASSERT_TRUE(mine->Invite(kThird));
        ASSERT_TRUE(WaitUntil([&] { return Has(mine, kThird) && Has(theirs, kThird); }));
        Conversation* joined = third.With(kDemo);
        ASSERT_NE(joined, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Has(joined, kFriend) && Has(joined, kDemo); }));
        third.router.Remove(joined);
        ASSERT_TRUE(WaitUntil([&] { return !Has(mine, kThird) && !Has(theirs, kThird); }));
        EXPECT_FALSE(mine->IsWaiting());

        // The switchboard connection drops: the next key press asks for a new
        // one, the friend is called again, and what was typed meanwhile arrives.
        mine->Session().Close();
        ASSERT_FALSE(mine->HasSwitchboard());
        mine->OnKeyPress();
        mine->Send(QStringLiteral("다시 연결됐어요"));
        ASSERT_TRUE(WaitUntil([&] { return pal.View(theirs).received.size() == 2; }, 10000));
        EXPECT_EQ(pal.View(theirs).received[1].text, QStringLiteral("다시 연결됐어요"));
        EXPECT_FALSE(mine->HasPendingMessages());
        EXPECT_EQ(pal.router.Conversations().size(), 1u);
    }
    InstallSettings(std::move(previous));
}
