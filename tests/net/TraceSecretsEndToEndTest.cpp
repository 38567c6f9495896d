#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <mutex>

#include "net/Passport.h"
#include "tests/ftp/FileClient.h"
#include "tests/support/TraceCapture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Passwords nothing else in a trace could contain by chance.
const QString kOwnPassword = QStringLiteral("Qx7ownPwZz91");
const QString kPalPassword = QStringLiteral("Kv9palPwYy82");

QByteArray AccountsWithOwnPasswords() {
    QJsonObject root = QJsonDocument::fromJson(Accounts()).object();
    QJsonArray accounts = root.value("accounts").toArray();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        QJsonObject account = accounts[i].toObject();
        const QString name = account.value("account").toString();
        account["password"] = name == kDemo ? kOwnPassword : kPalPassword;
        accounts[i] = account;
    }
    root["accounts"] = accounts;
    return QJsonDocument(root).toJson();
}

// Two clients as the main window wires them sign in, talk and send a file
// through the devserver, with every trace line captured; the test keeps
// every secret that went over the wire: the tickets the Passport exchange
// returned, the switchboard cookies of XFR and RNG, the file's cookie.
class TraceSecretsEndToEndTest : public ::testing::Test {
  protected:
    TraceSecretsEndToEndTest() {
        EXPECT_TRUE(service.started);
        Settings().Set(Key::kFilePath, inbox.path());
        Settings().Set(Key::kSendPort, FreePort());
        Watch(demo.client);
        Watch(pal.client);
    }

    void Watch(Client& client) {
        const PassportConfig passport = ServiceConfig::Read(Settings()).passport;
        client.ns.SetPassportSource([this, passport](const QString& account,
                                                     const QString& password,
                                                     const QString& challenge, HttpCancel& cancel) {
            PassportResult result =
                GetPassportTicket(passport, account, password, challenge, &cancel);
            const std::lock_guard lock(m_ticketsLock);  // a worker thread
            m_tickets << result.ticket;
            return result;
        });
        client.extra = [this](UserEvent& e) {
            if (e.code() == EV("XFR") || e.code() == EV("RNG"))
                cookies << e.text().section(QStringLiteral(" CKI "), 1).section(u' ', 0, 0);
            return false;
        };
    }

    static bool SignIn(Client& client, const QString& account, const QString& password) {
        return client.ns.Connect(account, password) &&
               WaitUntil([&] { return client.status == "NLN"; }, 30000);
    }

    QStringList Tickets() {
        const std::lock_guard lock(m_ticketsLock);
        return m_tickets;
    }

    // The captured lines that hold `secret` as a whole word.
    QStringList LinesWith(const QString& secret) const {
        const QRegularExpression word(
            QStringLiteral("(^|\\W)%1($|\\W)").arg(QRegularExpression::escape(secret)));
        return trace.lines.filter(word);
    }
    bool Traced(const QString& text) const {
        return !trace.lines.filter(text, Qt::CaseSensitive).isEmpty();
    }

    TraceCapture trace;
    LocalService service{AccountsWithOwnPasswords()};
    QTemporaryDir inbox, outbox;
    FileClient demo{kDemo}, pal{kFriend};
    QStringList cookies;

  private:
    std::mutex m_ticketsLock;
    QStringList m_tickets;
};

}  // namespace

TEST_F(TraceSecretsEndToEndTest, NoSecretOfASessionReachesTheTrace) {
    ASSERT_TRUE(SignIn(demo.client, kDemo, kOwnPassword));
    ASSERT_TRUE(SignIn(pal.client, kFriend, kPalPassword));
    ASSERT_TRUE(
        WaitUntil([&] { return demo.client.model.Find(kFriend)->status == Presence::kOnline; }));

    // A conversation: the caller's XFR and USR, the invited one's RNG and ANS.
    Conversation* mine = demo.client.router.OpenConversation(kFriend);
    ASSERT_TRUE(WaitUntil([&] { return mine && !mine->IsWaiting(); }, 10000));
    mine->Send(QStringLiteral("안녕"));
    ASSERT_TRUE(WaitUntil([&] { return pal.client.With(kDemo) != nullptr; }));
    Conversation* theirs = pal.client.With(kDemo);

    // A file: the invitation, both ACCEPTs and the MSNFTP USR.
    const QString path = outbox.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("nothing secret in here");
    }
    mine->OfferFiles({path});
    ASSERT_TRUE(WaitUntil([&] { return !theirs->Transfers().empty(); }));
    CFileTrans* offer = theirs->Transfers().back().get();
    const QString fileCookie = offer->cookie;
    ASSERT_TRUE(theirs->AcceptTransfer(offer));
    ASSERT_TRUE(WaitUntil(
        [&] { return demo.client.View(mine).log.contains(QStringLiteral("complete secret.txt")); },
        30000));
    ASSERT_TRUE(WaitUntil([&] { return offer->transferred == offer->fileSize; }, 30000));

    // What the test must look for was really there.
    const QStringList tickets = Tickets();
    ASSERT_EQ(tickets.size(), 2);
    ASSERT_GE(cookies.size(), 2);  // the caller's XFR, the friend's RNG
    ASSERT_FALSE(fileCookie.isEmpty());

    QStringList secrets = {kOwnPassword, kPalPassword, fileCookie};
    for (const QString& ticket : tickets) {
        ASSERT_FALSE(ticket.isEmpty());
        secrets << ticket;
        for (const QString& part : ticket.split(u'&'))
            secrets << part.section(u'=', 1);  // the t= and p= values alone
    }
    for (const QString& cookie : cookies) {
        ASSERT_FALSE(cookie.isEmpty());
        secrets << cookie;
    }
    for (const QString& secret : secrets)
        EXPECT_EQ(LinesWith(secret), QStringList()) << qPrintable(secret);

    // The lines that carried them were traced, with the marker in their place.
    for (const char* marked :
         {"TWN S <hidden>", "CKI <hidden>", "MSPAuth: <hidden>", "AuthCookie: <hidden>",
          "Invitation-Cookie: <hidden>", "S<<USR friend@quillon.test <hidden>"})
        EXPECT_TRUE(Traced(QLatin1String(marked))) << marked;
    EXPECT_TRUE(Traced(QStringLiteral("MSPAuth: <hidden>")));
}
