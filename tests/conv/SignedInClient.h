/*
 * Helpers for tests that sign real clients in to a local service. Accounts builds the service's
 * JSON for three mutually listed accounts, and Client wires SOCK_NS, ContactModel and
 * SwitchboardRouter together. Session events reach Client::customEvent. The model gets the first
 * chance to consume each one, then `extra`, and then the switch passes sign-in, referrals,
 * invitations and refusals to the router. Each conversation the router creates gets a
 * RecordingView owned by `views`.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

#include "app/ServiceConfig.h"
#include "contacts/ContactModel.h"
#include "contacts/SockNsListCommands.h"
#include "conv/SwitchboardRouter.h"
#include "net/SOCK_NS.h"
#include "net/WireText.h"
#include "settings/SettingsStore.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/conv/ConversationFixture.h"
#include "tests/support/LocalService.h"

namespace quillon::test {

inline const QString kDemo = QStringLiteral("demo@quillon.test");
inline const QString kFriend = QStringLiteral("friend@quillon.test");
inline const QString kThird = QStringLiteral("third@quillon.test");

// Three accounts that all have each other on their lists.
inline QByteArray Accounts() {
    // The same order indexes `names`, so each account gets its own friendly name.
    const QStringList all = {kDemo, kFriend, kThird};
    const QStringList names = {QStringLiteral("데모 사용자"), QStringLiteral("친구"),
                               QStringLiteral("셋째")};
    QJsonArray accounts;
    for (int i = 0; i < all.size(); ++i) {
        QJsonArray fl, al;
        for (const QString& other : all) {
            if (other == all[i])
                continue;
            // Every account has the other two in group 0 of its fl and on its al, never itself.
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

// A signed-in client as the session wires it: notification session, model,
// router, and a recording view for every conversation.
class Client : public QObject {
  public:
    // The notification session reports to this object, so its events land in customEvent.
    explicit Client(const QString& fontName) {
        ns.SetOwner(this);
        ConfigureSession(ns, ServiceConfig::Read(Settings()));
        model.SetPresenceObserver(&router);
        MessageRecord font;
        font.fontName = fontName;
        font.colour = 0xff;
        router.SetOwnFont(font);
        // The conversation receives only a raw pointer; the view itself lives in `views`, keyed by
        // that conversation.
        router.SetCreatedHandler([this](Conversation& c) {
            auto view = std::make_unique<RecordingView>();
            c.SetView(view.get());
            views[&c] = std::move(view);
        });
    }
    // The destructor body runs before members are destroyed, so the conversations are cleared
    // while their views in `views` still exist.
    ~Client() override { router.Clear(); }

    bool SignIn(const QString& account) {
        // The CHG handler below sets `status`; sign-in counts only once it reads "NLN", with 30000
        // passed as the wait limit.
        return ns.Connect(account, account.section('@', 0, 0)) &&
               WaitUntil([&] { return status == "NLN"; }, 30000);
    }
    RecordingView& View(Conversation* c) { return *views.at(c); }
    // The one conversation whose first participant is `account`.
    Conversation* With(const QString& account) {
        // The router's own lookup comes first; the scan covers conversations it does not find by
        // that account.
        Conversation* found = router.FindConversation(account);
        if (found)
            return found;
        for (const auto& c : router.Conversations())
            if (c->FirstParticipant() && c->FirstParticipant()->account == account)
                return c.get();
        return nullptr;
    }

    // Whatever else the test wants to hear of (file events, say).
    std::function<bool(UserEvent&)> extra;

    SOCK_NS ns;
    FakeTree tree;
    // Members initialise in declaration order: commands needs ns, model needs tree and commands,
    // and router needs model.
    SockNsListCommands commands{ns};
    ContactModel model{tree, commands, this};
    SwitchboardRouter router{model, [this] { return ns.RequestSwitchboard(); }};
    std::map<Conversation*, std::unique_ptr<RecordingView>> views;
    QString status;

  protected:
    void customEvent(QEvent* event) override {
        UserEvent* e = AsUserEvent(event);
        // An event that the model or `extra` consumes goes no further.
        if (!e || model.ApplySessionEvent(e->code(), e->text()) || (extra && extra(*e)))
            return;
        switch (e->code()) {
            case EV("STAT"):
                // The STAT question is answered with "NLN" through the event's result.
                e->setResult(QStringLiteral("NLN"));
                break;
            case EV("CHG"):
                status = e->text();
                break;
            case SOCK_NS::kSignedIn:
                // The event text carries the friendly name with spaces escaped; it is decoded
                // before the router stores it.
                router.SetOwnIdentity(ns.Account(), DecodeSpaces(e->text()));
                break;
            case EV("XFR"):
                router.OnReferral(e->text());
                break;
            case EV("RNG"):
                router.OnInvitation(e->text());
                break;
            // Both refusal codes reach the same call, and the code is passed along so the router
            // can tell them apart.
            case EV("800"):
            case EV("913"):
                router.OnSwitchboardRefused(e->code(), e->text());
                break;
            default:
                break;
        }
    }
};

}  // namespace quillon::test
