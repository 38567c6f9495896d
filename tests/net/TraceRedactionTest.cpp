#include <gtest/gtest.h>

#include "net/TraceRedaction.h"

using namespace quillon;

namespace {

struct Case {
    const char* what;
    const char* line;
    const char* traced;
};

// Every kind of line a secret travels in, received and sent, and lines that
// look alike but carry none.
const Case kCases[] = {
    // Switchboard cookies from the notification server.
    {"XFR referral", "XFR 10 SB 127.0.0.1:1864 CKI 17262740.1050826919.32308",
     "XFR 10 SB 127.0.0.1:1864 CKI <hidden>"},
    {"RNG invitation",
     "RNG 11752013 207.46.108.38:1863 CKI 849102291.520491113 a@b.test Example%20Name",
     "RNG 11752013 207.46.108.38:1863 CKI <hidden> a@b.test Example%20Name"},
    // The same as the texts of the events the session hands on.
    {"XFR event text", "127.0.0.1:1864 CKI 17262740.1050826919.32308",
     "127.0.0.1:1864 CKI <hidden>"},
    {"RNG event text", "11752013 localhost:1863 CKI 849102291.520491113 a@b.test A",
     "11752013 localhost:1863 CKI <hidden> a@b.test A"},
    {"CKI without a cookie", "XFR 10 SB 127.0.0.1:1864 CKI", "XFR 10 SB 127.0.0.1:1864 CKI"},
    // The ticket sent, and the challenge it answers.
    {"ticket sent", "USR 3 TWN S t=5bS*Zi9Ad!&p=3gW5$ ", "USR 3 TWN S <hidden> "},
    {"challenge received",
     "USR 6 TWN S lc=1033,id=507,tw=40,fs=1,ct=1062764229,kpp=1,kv=5,ver=2.1.0173.1,tpf=43f8",
     "USR 6 TWN S <hidden>"},
    {"sign-in start", "USR 2 TWN I a@b.test", "USR 2 TWN I a@b.test"},
    {"signed in", "USR 7 OK a@b.test Example%20Name 1 0", "USR 7 OK a@b.test Example%20Name 1 0"},
    // The switchboard's own authentication.
    {"switchboard USR", "USR 1 a@b.test 17262740.1050826919.32308", "USR 1 a@b.test <hidden>"},
    {"switchboard ANS", "ANS 1 a@b.test 849102291.520491113 11752013",
     "ANS 1 a@b.test <hidden> 11752013"},
    {"switchboard ANS answer", "ANS 1 OK", "ANS 1 OK"},
    {"switchboard USR answer", "USR 1 OK a@b.test Me", "USR 1 OK a@b.test Me"},
    // MSNFTP.
    {"MSNFTP USR", "USR a@b.test 1634290431", "USR a@b.test <hidden>"},
    {"MSNFTP FIL", "FIL 2045", "FIL 2045"},
    // A direction prefix stays in front.
    {"with prefix", "C<<USR 1 a@b.test 17262740.32308", "C<<USR 1 a@b.test <hidden>"},
    {"sent prefix", "N>>USR 3 TWN S t=AB&p=CD", "N>>USR 3 TWN S <hidden>"},
    // Headers whose value is a secret, in any case.
    {"MSPAuth", "MSPAuth: 7Pqy8*Zb4!rE$$", "MSPAuth: <hidden>"},
    {"MSPProf", "MSPProf: 7mGmCm9Yu$$", "MSPProf: <hidden>"},
    {"AuthCookie", "AuthCookie: 1634290431", "AuthCookie: <hidden>"},
    {"Invitation-Cookie", "Invitation-Cookie: 1634290431", "Invitation-Cookie: <hidden>"},
    {"Authorization", "Authorization: Passport1.4 OrgVerb=GET,sign-in=a%40b,pwd=hunter2,lc=1033",
     "Authorization: <hidden>"},
    {"authorization lower case", "authorization: Basic YTpi", "authorization: <hidden>"},
    {"Set-Cookie", "Set-Cookie: MSPAuth=abc; path=/", "Set-Cookie: <hidden>"},
    {"Cookie", "Cookie: MSPAuth=abc", "Cookie: <hidden>"},
    {"Authentication-Info",
     "Authentication-Info: Passport1.4 da-status=success,from-PP='t=AB&p=CD'",
     "Authentication-Info: <hidden>"},
    // Ticket values and passwords wherever else they stand.
    {"ticket in a URL", "GetPassportTicket: login https://l.test/x?t=AB12&p=CD34 as a@b.test",
     "GetPassportTicket: login https://l.test/x?t=<hidden>&p=<hidden> as a@b.test"},
    {"quoted ticket", "from-PP='t=AB&p=CD'", "from-PP='t=<hidden>&p=<hidden>'"},
    {"pwd in text", "sign-in=a,pwd=hunter2,lc=1", "sign-in=a,pwd=<hidden>,lc=1"},
    // Look-alikes that stay.
    {"mail", "MSG Hotmail Hotmail 400", "MSG Hotmail Hotmail 400"},
    {"status", "CHG 5 NLN 0", "CHG 5 NLN 0"},
    {"challenge", "CHL 0 15570131571988941333", "CHL 0 15570131571988941333"},
    {"format header", "X-MMS-IM-Format: FN=%EA%B5%B4; EF=; CO=ff; CS=0; PF=0",
     "X-MMS-IM-Format: FN=%EA%B5%B4; EF=; CO=ff; CS=0; PF=0"},
    {"client address", "ClientIP: 10.0.0.1", "ClientIP: 10.0.0.1"},
    {"empty secret header", "AuthCookie:", "AuthCookie:"},
    {"empty", "", ""},
};

}  // namespace

TEST(TraceRedactionTest, SecretsHiddenInEveryKindOfLine) {
    for (const Case& c : kCases) {
        EXPECT_EQ(RedactForTrace(QString::fromUtf8(c.line)), QString::fromUtf8(c.traced)) << c.what;
        // Each line is the same with CR LF behind it.
        EXPECT_EQ(RedactForTrace(QString::fromUtf8(c.line) + QStringLiteral("\r\n")),
                  QString::fromUtf8(c.traced) + QStringLiteral("\r\n"))
            << c.what;
    }
}

TEST(TraceRedactionTest, PayloadsKeepEverythingButTheirSecrets) {
    const QString profile = QStringLiteral(
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsprofile; charset=UTF-8\r\n"
        "LoginTime: 1062764229\r\nsid: 507\r\nkv: 5\r\nMSPAuth: 7Pqy8*Zb4!rE$$\r\n"
        "ClientIP: 10.0.0.1\r\nClientPort: 4520\r\n\r\n");
    QString expected = profile;
    expected.replace(QStringLiteral("7Pqy8*Zb4!rE$$"), QStringLiteral("<hidden>"));
    EXPECT_EQ(RedactForTrace(profile), expected);

    const QString accept = QStringLiteral(
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n"
        "Invitation-Command: ACCEPT\r\nInvitation-Cookie: 99\r\nIP-Address: 10.0.0.1\r\n"
        "IP-Address-Internal: 10.0.0.1\r\nPort: 6891\r\nAuthCookie: 99\r\n\r\n");
    const QString traced = RedactForTrace(accept);
    EXPECT_FALSE(traced.contains(QStringLiteral(": 99"))) << qPrintable(traced);
    EXPECT_TRUE(traced.contains(QStringLiteral("Port: 6891\r\n")));
    EXPECT_EQ(traced.count(QStringLiteral("<hidden>")), 2);
    EXPECT_EQ(traced.count(QStringLiteral("\r\n")), accept.count(QStringLiteral("\r\n")));

    // Words of a chat message that merely look like commands are hidden too:
    // better a word too many than a secret let through.
    EXPECT_EQ(RedactForTrace(QStringLiteral("USR 1 me you")), QStringLiteral("USR 1 me <hidden>"));
}
