// Notification-server payloads and names from a hostile server, read by the
// session over a real socket: mail notices and the profile missing each
// header or field in turn or carrying values that are no count, web address
// or IP address; invalid UTF-8 in friendly names; lines beyond the buffer.
// Each case ends with the session going on (a challenge sent after it is
// answered) or the connection closed, and only sound values are kept.

#include <gtest/gtest.h>

#include "net/CMsgMail.h"
#include "net/ExternalAddress.h"
#include "net/NsPayload.h"
#include "net/SOCK_NS.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {
namespace {

constexpr char kInitialType[] = "text/x-msmsgsinitialemailnotification; charset=UTF-8";
constexpr char kNewType[] = "text/x-msmsgsemailnotification; charset=UTF-8";
constexpr char kProfileType[] = "text/x-msmsgsprofile; charset=UTF-8";
constexpr char kKnownAddress[] = "198.51.100.1";

// A session connected to a scripted server; the server's lines need no
// sign-in to be read.
struct Session {
    Session() {
        ns.SetDispatchServer(QStringLiteral("127.0.0.1"), server.port());
        EXPECT_TRUE(ns.Connect(QStringLiteral("me@x.test"), QStringLiteral("pw")));
        EXPECT_TRUE(server.waitForConnection(0));
        EXPECT_TRUE(server.waitForTail(0, "MSNP8 CVR0\n"));
    }

    void SendPayload(const QByteArray& payload) {
        server.send(0,
                    "MSG Hotmail Hotmail " + QByteArray::number(payload.size()) + "\r\n" + payload);
    }

    // 'g' once a challenge sent now is answered, 'c' once the connection
    // closed instead.
    char Outcome() {
        const QByteArray challenge = "probe" + QByteArray::number(++probes);
        const QByteArray answer = SOCK_NS::ChallengeAnswer(challenge);
        server.send(0, "CHL 0 " + challenge + "\r\n");
        WaitUntil([&] { return server.received(0).endsWith(answer) || !server.isConnected(0); });
        ProcessEvents();
        if (server.received(0).endsWith(answer))
            return 'g';
        return server.isConnected(0) ? '?' : 'c';
    }

    const CMsgMail* Mail(EventCode code) const {
        const auto* r = owner.find(code);
        return r ? dynamic_cast<const CMsgMail*>(r->object.get()) : nullptr;
    }

    ScriptedServer server;
    RecordingOwner owner;
    SOCK_NS ns{&owner};
    int probes = 0;
};

QByteArray Payload(const QByteArray& type, const QList<QByteArray>& headers,
                   const QList<QByteArray>& fields) {
    QByteArray out = "MIME-Version: 1.0\r\nContent-Type: " + type + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    out += "\r\n";
    for (const QByteArray& f : fields)
        out += f + "\r\n";
    return fields.isEmpty() ? out : out + "\r\n";
}

struct Notice {
    const char* name;
    QByteArray type;
    QList<QByteArray> headers;  // after Content-Type
    QList<QByteArray> fields;   // in the body
};

// What one payload left behind.
struct Seen {
    int initial = -1;  // unread count of the first notice, -1: none
    QString initialUrl;
    QString newSender;  // "" none
    QString newUrl;
    QString address;
};

Seen Deliver(const QByteArray& payload) {
    SetExternalAddress(QString::fromLatin1(kKnownAddress));
    Session s;
    s.SendPayload(payload);
    EXPECT_EQ(s.Outcome(), 'g');
    Seen seen;
    if (const CMsgMail* m = s.Mail(kMailInitial)) {
        seen.initial = m->Count();
        seen.initialUrl = m->Url();
    }
    if (const CMsgMail* m = s.Mail(kMailNew)) {
        seen.newSender = m->Sender();
        seen.newUrl = m->Url();
    }
    seen.address = ExternalAddress();
    return seen;
}

const Notice kInitial = {"initial mail",
                         kInitialType,
                         {},
                         {"Inbox-Unread: 3", "Folders-Unread: 1", "Inbox-URL: /cgi-bin/HoTMaiL",
                          "Folders-URL: /cgi-bin/folders", "Post-URL: http://mail.example/x"}};
const Notice kNew = {
    "new mail",
    kNewType,
    {},
    {"From: Kim", "Message-URL: /cgi-bin/getmsg", "Post-URL: http://mail.example/y", "Subject: hi",
     "Dest-Folder: ACTIVE", "From-Addr: kim@x.test", "id: 2"}};
const Notice kProfile = {"profile",
                         kProfileType,
                         {"LoginTime: 1", "EmailEnabled: 1", "MSPAuth: 7Abc$$",
                          "ClientIP: 203.0.113.7", "ClientPort: 1234"},
                         {}};

// Each header and field left out, then left empty: the notice comes with what
// is left, or not at all where the count or the kind is missing.
TEST(NsMalformedTest, PayloadsMissingEachHeaderAndField) {
    for (const Notice& n : {kInitial, kNew, kProfile}) {
        QList<QList<QByteArray>> headerVariants, fieldVariants;
        QStringList names;
        const auto variants = [&](const QList<QByteArray>& lines, bool inHeaders) {
            for (int i = 0; i < lines.size(); ++i) {
                const QByteArray name = lines[i].left(lines[i].indexOf(':'));
                for (const bool empty : {false, true}) {
                    QList<QByteArray> changed = lines;
                    if (empty)
                        changed[i] = name + ":";
                    else
                        changed.removeAt(i);
                    headerVariants.append(inHeaders ? changed : n.headers);
                    fieldVariants.append(inHeaders ? n.fields : changed);
                    names.append(QString::fromLatin1(name + (empty ? " empty" : " missing")));
                }
            }
        };
        variants(n.headers, true);
        variants(n.fields, false);
        for (qsizetype v = 0; v < names.size(); ++v) {
            SCOPED_TRACE(
                QStringLiteral("%1, %2").arg(QLatin1String(n.name), names[v]).toStdString());
            const QString missing = names[v].section(' ', 0, 0);
            const Seen seen = Deliver(Payload(n.type, headerVariants[v], fieldVariants[v]));
            if (n.type == kInitialType) {
                EXPECT_EQ(seen.initial, missing == "Inbox-Unread" ? -1 : 3);
                if (seen.initial == 3) {
                    EXPECT_EQ(seen.initialUrl,
                              missing == "Post-URL" ? "" : "http://mail.example/x");
                }
            } else if (n.type == kNewType) {
                EXPECT_EQ(seen.newSender, missing == "From-Addr" ? "<>" : "<kim@x.test>");
                EXPECT_EQ(seen.newUrl, missing == "Post-URL" ? "" : "http://mail.example/y");
            } else {
                EXPECT_EQ(seen.address, missing == "ClientIP" ? kKnownAddress : "203.0.113.7");
            }
        }
    }
    // Without its Content-Type a payload is nothing.
    for (const Notice& n : {kInitial, kNew, kProfile}) {
        SCOPED_TRACE(n.name);
        QByteArray payload = Payload(n.type, n.headers, n.fields);
        payload.replace("Content-Type: " + n.type + "\r\n", "");
        const Seen seen = Deliver(payload);
        EXPECT_EQ(seen.initial, -1);
        EXPECT_EQ(seen.newSender, "");
        EXPECT_EQ(seen.address, kKnownAddress);
    }
}

// Values that are no count, no web address or no IP address are not kept:
// no notice for a negative count, no page a double click would open, the
// address from earlier stays.
TEST(NsMalformedTest, UnsoundValuesAreNotKept) {
    struct Row {
        const char* name;
        QByteArray unread;
        QByteArray postUrl;
        QByteArray clientIp;
        int initial;
        const char* url;  // on the notices that come
        const char* address;
    };
    const std::vector<Row> rows = {
        {"sound", "3", "https://mail.example/x", "203.0.113.7", 3, "https://mail.example/x",
         "203.0.113.7"},
        {"negative count", "-5", "http://mail.example/x", "203.0.113.7", -1,
         "http://mail.example/x", "203.0.113.7"},
        {"most negative", "-2147483648", "http://m.example/", "1", -1, "http://m.example/",
         kKnownAddress},
        {"local file", "2", "file:///etc/passwd", "10.0.0.1", 2, "", "10.0.0.1"},
        {"program path", "2", "/usr/bin/xterm", "1.2.3.4 evil", 2, "", kKnownAddress},
        {"script", "2", "javascript:alert(1)", "evil.example", 2, "", kKnownAddress},
        {"no host", "2", "http://", "300.1.2.3", 2, "", kKnownAddress},
        {"control byte", "2", "http://mail.example/\x01", QByteArray("1.2.3.4\x01"), 2, "",
         kKnownAddress},
        {"upper-case scheme", "2", "HTTPS://mail.example/x", "  203.0.113.9  ", 2,
         "https://mail.example/x", "203.0.113.9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Seen mail = Deliver(
            Payload(kInitialType, {}, {"Inbox-Unread: " + row.unread, "Post-URL: " + row.postUrl}));
        EXPECT_EQ(mail.initial, row.initial);
        if (mail.initial > 0) {
            EXPECT_EQ(mail.initialUrl, row.url);
        }
        const Seen fresh =
            Deliver(Payload(kNewType, {}, {"From-Addr: kim@x.test", "Post-URL: " + row.postUrl}));
        EXPECT_EQ(fresh.newUrl, row.url);
        const Seen profile = Deliver(Payload(kProfileType, {"ClientIP: " + row.clientIp}, {}));
        EXPECT_EQ(profile.address, row.address);
    }
    SetExternalAddress({});
}

// Friendly names with bytes that are no UTF-8 reach the owner with
// replacement characters and the rest of the line kept; a line beyond the
// buffer (a 100 KB name) closes the connection rather than being cut.
TEST(NsMalformedTest, FriendlyNamesWithInvalidUtf8OrOversized) {
    const std::vector<std::pair<const char*, QByteArray>> bad = {
        {"lone high surrogate", "\xED\xA0\x80"},
        {"lone low surrogate", "\xED\xBF\xBF"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"cut sequence", "\xEA\xB0"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"0xFF", "\xFF"},
    };
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        Session s;
        const QByteArray name = "A" + bytes + "Z";
        s.server.send(0, "ILN 9 NLN ann@x.test " + name + "\r\n");
        s.server.send(0, "NLN BSY bob@x.test " + name + "\r\n");
        s.server.send(0, "ADD 9 RL carl@x.test " + name + "\r\n");
        ASSERT_EQ(s.Outcome(), 'g');
        for (const EventCode code : {EV("ILN"), EV("NLN"), EV("ADD")}) {
            const auto* r = s.owner.find(code);
            ASSERT_NE(r, nullptr);
            const QString text = r->text();
            EXPECT_TRUE(text.contains(QChar::ReplacementCharacter)) << qPrintable(text);
            EXPECT_TRUE(text.contains(QLatin1String("@x.test A"))) << qPrintable(text);
            EXPECT_TRUE(text.endsWith(QLatin1Char('Z'))) << qPrintable(text);
            for (const QChar c : text)
                EXPECT_FALSE(c.isSurrogate());
        }
    }

    const int capacity = SOCK_NS().Capacity();
    const QByteArray start = "NLN NLN ann@x.test ";
    struct Row {
        const char* name;
        int nameBytes;
        char outcome;
    };
    for (const Row& row :
         {Row{"as long as the buffer allows", capacity - 1 - int(start.size()), 'g'},
          Row{"one byte more", capacity - int(start.size()), 'c'},
          Row{"100 KB", 100 * 1024, 'c'}}) {
        SCOPED_TRACE(row.name);
        Session s;
        s.server.send(0, start + QByteArray(row.nameBytes, 'n') + "\r\n");
        EXPECT_EQ(s.Outcome(), row.outcome);
        EXPECT_EQ(s.owner.count(EV("NLN")), row.outcome == 'g' ? 1 : 0);
    }
}

}  // namespace
}  // namespace quillon::test
