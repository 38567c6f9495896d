/*
 * Answers the HTTPS side of the login flow. Only GET is allowed, and the path, with any query
 * string cut off, picks one of three replies: a redirect to the nexus, the nexus reply naming the
 * login URL, or the login check. The login check reads the account and password from the
 * Authorization header and compares the password with the stored one. On success it puts a fresh
 * ticket from the shared ticket store in Authentication-Info; otherwise it sends a 401 that asks
 * for credentials again. Every request and every login outcome is written to stderr.
 */
#include "tools/devserver/PassportEndpoints.h"

#include <cstdio>

#include "tools/devserver/AccountStore.h"
#include "tools/devserver/PassportTickets.h"
#include "tools/devserver/WireText.h"

namespace quillon::devserver {

namespace {

// The fields of a "Passport1.4 a=b,c=d,..." credential. The client escapes
// commas in the account and password, so splitting at commas is safe; the
// challenge fields that follow are not needed here.
QByteArray CredentialField(const QByteArray& credential, const QByteArray& name) {
    // Returns the value of the first field whose name matches once trimmed, ignoring case;
    // "Sign-In=user1" gives "user1" for "sign-in". The value itself is not trimmed. A missing
    // field, or one with an empty name, gives an empty array.
    for (const QByteArray& field : credential.split(',')) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0 && field.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return field.mid(eq + 1);
    }
    return {};
}

void AddHeader(HttpReply& reply, const QByteArray& name, const QByteArray& value) {
    reply.headers.append(qMakePair(name, value));
}

HttpReply Reply(int status, const QByteArray& reason) {
    HttpReply reply;
    reply.status = status;
    reply.reason = reason;
    AddHeader(reply, "Content-Type", "text/html");
    return reply;
}

void Log(const QByteArray& text) {
    const QByteArray line = "https  " + Printable(text) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    // Flushed at once, so each line shows up while its request is still being handled.
    std::fflush(stderr);
}

}  // namespace

PassportEndpoints::PassportEndpoints(const AccountStore& accounts, PassportTickets& tickets)
    : m_accounts(accounts), m_tickets(tickets) {}

QByteArray PassportEndpoints::base() const {
    // Until setPort is called the port is 0, so URLs built before the server listens point at port
    // 0.
    return "127.0.0.1:" + QByteArray::number(m_port);
}

QString PassportEndpoints::nexusUrl() const {
    return QStringLiteral("https://") + QString::fromLatin1(base()) +
           QStringLiteral("/rdr/pprdr.asp");
}

HttpReply PassportEndpoints::handle(const HttpRequest& request) {
    Log(request.method + ' ' + request.target);
    // For "/login2.srf?x=1" the path is "/login2.srf"; a target without '?' is kept whole.
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    // The method is checked after logging, so refused requests still show up in the log.
    if (request.method != "GET") {
        HttpReply reply = Reply(405, "Method Not Allowed");
        AddHeader(reply, "Allow", "GET");
        return reply;
    }

    if (path == "/rdr/pprdr.asp") {
        HttpReply reply = Reply(302, "Found");
        AddHeader(reply, "Location", "https://" + base() + "/rdr/nexus2");
        return reply;
    }
    if (path == "/rdr/nexus2") {
        const QByteArray https = "https://" + base();
        HttpReply reply = Reply(200, "OK");
        // DALogin carries no scheme, unlike the other URLs in the list.
        AddHeader(reply, "PassportURLs",
                  "DARealm=Passport.Net,DALogin=" + base() + "/login2.srf,DAReg=" + https +
                      "/reg.srf,Properties=" + https + "/editprof.srf,Privacy=" + https +
                      "/privacy.asp,GeneralRedir=" + https + "/redir.asp,Help=" + https +
                      "/help.srf,ConfigVersion=11");
        return reply;
    }
    if (path == "/login2.srf")
        return login(request);
    return Reply(404, "Not Found");
}

HttpReply PassportEndpoints::login(const HttpRequest& request) {
    const QByteArray authorization = request.header("Authorization").trimmed();
    const QByteArray scheme = "Passport1.4";
    QString account;
    bool accepted = false;
    // The scheme, in any case, must be followed by exactly one space, so a bare "Passport1.4" or
    // "Passport1.4x" leads to the 401 below.
    if (authorization.size() > scheme.size() &&
        authorization.left(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0 &&
        authorization[scheme.size()] == ' ') {
        const QByteArray credential = authorization.mid(scheme.size() + 1);
        const QByteArray rawPassword = CredentialField(credential, "pwd");
        // The account is percent-decoded before lookup, so "user%31" finds "user1".
        account = QString::fromUtf8(PercentDecode(CredentialField(credential, "sign-in")));
        const Account* known = m_accounts.find(account);
        // The client leaves '%' itself unescaped, so "%41" may be an escape or
        // three characters of the password; either reading may match.
        accepted = known && !rawPassword.isEmpty() &&
                   (QString::fromUtf8(PercentDecode(rawPassword)) == known->password ||
                    QString::fromUtf8(rawPassword) == known->password);
        // From here on the stored spelling of the account is used, in the log and for the ticket;
        // an unknown name is logged as the client sent it.
        if (known)
            account = known->account;
    }

    if (!accepted) {
        Log("login refused for " + account.toUtf8());
        HttpReply reply = Reply(401, "Unauthorized");
        AddHeader(reply, "WWW-Authenticate",
                  "Passport1.4 da-status=failed,srealm=Passport.NET,ts=-3,prompt,cburl=https://" +
                      base() + "/logo.gif,cbtxt=quillon%20devserver");
        return reply;
    }

    Log("login accepted for " + account.toUtf8());
    HttpReply reply = Reply(200, "OK");
    // The ticket is quoted inside from-PP; the ticket store keeps it for the account until it is
    // redeemed, expires or is evicted.
    AddHeader(reply, "Authentication-Info",
              "Passport1.4 da-status=success,tname=MSPAuth,tname=MSPProf,tname=MSPSec,"
              "from-PP='" +
                  m_tickets.issue(account) + "',ru=http://messenger.msn.com");
    return reply;
}

}  // namespace quillon::devserver
