/*
 * Feeds notification-server payloads straight to ParseNsPayload, with no socket, and checks what
 * reaches a RecordingOwner. An initial mail notice comes only when the inbox has unread mail.
 * New-mail and activity notices arrive, and a profile sets the external address without leaving
 * any record. Odd payloads leave nothing. A mail notice opens its page on double click only when
 * it holds an address. Payload builds each case and Parsed parses it, running pending events so
 * that records delivered through the event loop are in the owner before the checks.
 */
#include <gtest/gtest.h>

#include "net/CMsgMail.h"
#include "net/ExternalAddress.h"
#include "net/NsPayload.h"
#include "platform/ShellOpen.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::RecordingOwner;

namespace {

// The body is appended exactly as given, so each caller decides whether it ends with a blank line.
QByteArray Payload(const QByteArray& type, const QByteArray& body) {
    return "MIME-Version: 1.0\r\nContent-Type: " + type + "\r\n\r\n" + body;
}

// Parses and returns what reached the owner.
struct Parsed {
    // ParseNsPayload must report success even for the odd payloads below, which shows that
    // returning true does not mean a record was made.
    explicit Parsed(const QByteArray& payload) {
        EXPECT_TRUE(ParseNsPayload(payload, &owner));
        quillon::test::ProcessEvents();
    }
    // Null when no record with that code came, or when its object is not a CMsgMail.
    const CMsgMail* mail(EventCode code) const {
        const auto* r = owner.find(code);
        return r ? dynamic_cast<const CMsgMail*>(r->object.get()) : nullptr;
    }
    RecordingOwner owner;
};

}  // namespace

TEST(NsPayloadTest, InitialMailNoticeOnlyWithUnreadMail) {
    const QByteArray type = "text/x-msmsgsinitialemailnotification; charset=UTF-8";
    // A count of zero must leave the owner with no record at all, not a notice saying zero.
    Parsed none(Payload(type, "Inbox-Unread: 0\r\nFolders-Unread: 0\r\n"));
    EXPECT_TRUE(none.owner.records().empty());

    Parsed three(Payload(type,
                         "Inbox-Unread: 3\r\nFolders-Unread: 1\r\n"
                         "Inbox-URL: /cgi-bin/HoTMaiL\r\nPost-URL: http://mail.example/x\r\n\r\n"));
    ASSERT_EQ(three.owner.records().size(), 1u);
    const CMsgMail* mail = three.mail(kMailInitial);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->Count(), 3);
    EXPECT_EQ(mail->Url(), "http://mail.example/x");
    EXPECT_EQ(mail->ClassName(), "CMsgMail");
    EXPECT_EQ(mail->Icon(), 142);
}

TEST(NsPayloadTest, NewMailAndActivityNotices) {
    Parsed mail(Payload("text/x-msmsgsemailnotification; charset=UTF-8",
                        "From: Someone\r\nFrom-Addr: someone@example.com\r\n"
                        "Subject: hi\r\nPost-URL: http://mail.example/y\r\n"));
    const CMsgMail* notice = mail.mail(kMailNew);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Count(), 1);
    EXPECT_EQ(notice->Text(), "<someone@example.com>");
    EXPECT_EQ(notice->Url(), "http://mail.example/y");

    Parsed activity(Payload("text/x-msmsgsactivemailnotification; charset=UTF-8", "Src-Folder: x"));
    ASSERT_NE(activity.owner.find(kMailActivity), nullptr);
    // Only the delivery of the activity notice through the event loop is checked, not any object
    // it carries.
    EXPECT_TRUE(activity.owner.find(kMailActivity)->posted);
}

TEST(NsPayloadTest, ProfileSetsTheExternalAddress) {
    // Clears the shared external address first, so the check below sees only what this profile
    // set.
    SetExternalAddress({});
    Parsed profile(
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsprofile; charset=UTF-8\r\n"
        "LoginTime: 1\r\nClientIP: 203.0.113.7\r\nClientPort: 1234\r\n\r\n");
    EXPECT_EQ(ExternalAddress(), "203.0.113.7");
    EXPECT_TRUE(profile.owner.records().empty());
}

TEST(NsPayloadTest, OddPayloadsAreIgnoredSafely) {
    // Empty, header-less, truncated, unknown-type, colon-only and NUL-filled payloads must all
    // leave no record.
    for (const QByteArray& payload :
         {QByteArray(), QByteArray("\r\n\r\n"), QByteArray("no headers at all"),
          QByteArray("Content-Type"), QByteArray("Content-Type: text/unknown\r\n\r\nx"),
          QByteArray(":::: \r\n\r\n"), QByteArray("\0\0\0", 3)}) {
        Parsed p(payload);
        EXPECT_TRUE(p.owner.records().empty());
    }
}

TEST(NsPayloadTest, DoubleClickOpensTheMailPageOnlyWithAnAddress) {
    QStringList opened;
    // Records targets instead of opening them; the opener is reset afterwards so the lambda
    // capturing the local list is not kept past this test.
    SetShellOpener([&](const QString& target) { opened << target; });
    // Of these three calls, only the double click on a notice that has an address may open
    // something.
    CMsgMail(1, {}, {}).OnDoubleClick();
    CMsgMail(1, {}, QStringLiteral("http://mail.example/z")).OnClick();
    CMsgMail(1, {}, QStringLiteral("http://mail.example/z")).OnDoubleClick();
    SetShellOpener({});
    EXPECT_EQ(opened, QStringList{"http://mail.example/z"});
}
