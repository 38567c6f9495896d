/*
 * Performs the HTTPS side of sign-in for tests. HttpsGet() makes a single blocking GET against the
 * devserver, checking certificates against its CA file only, and copies out the status and the
 * headers the login flow reads. FetchTicket() chains such requests: it follows nexus redirects,
 * takes the login host from PassportURLs, sends the escaped credentials with the caller's
 * challenge and cuts the ticket out of Authentication-Info. A timeout or a missing header gives an
 * empty result rather than an error.
 */
#include "tests/devserver/PassportFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <memory>

#include "tests/support/DevServerProcess.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {

namespace {

// Percent-encodes each UTF-8 byte listed in kEscaped as upper-case hex, e.g. '@' becomes %40 and
// '.' becomes %2E; '%' and non-ASCII bytes pass through unchanged.
QByteArray Escape(const QString& text) {
    static const QByteArray kEscaped = ";?/:#&=+$, <>~.@";
    QByteArray out;
    for (char c : text.toUtf8()) {
        if (kEscaped.contains(c))
            out += '%' + QByteArray::number(static_cast<unsigned char>(c), 16)
                             .toUpper()
                             .rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

}  // namespace

HttpAnswer HttpsGet(const DevServerProcess& server, const QString& url,
                    const QByteArray& authorization) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list, so the server chain is checked only against the devserver's CA
    // file.
    ssl.setCaCertificates(QSslCertificate::fromPath(server.caFile()));
    request.setSslConfiguration(ssl);
    // Redirects come back as answers, so FetchTicket can read Location and decide itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Waits up to 15000 ms; on timeout the default answer with status 0 is returned and the
    // unique_ptr deletes the unfinished reply.
    if (!WaitUntil([&] { return reply->isFinished(); }, 15000))
        return {};
    HttpAnswer answer;
    // Stays 0 when no HTTP status arrived, e.g. after a TLS failure.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.location = reply->rawHeader("Location");
    answer.passportUrls = reply->rawHeader("PassportURLs");
    answer.authenticationInfo = reply->rawHeader("Authentication-Info");
    answer.wwwAuthenticate = reply->rawHeader("WWW-Authenticate");
    return answer;
}

QByteArray FetchTicket(const DevServerProcess& server, const QString& account,
                       const QString& password, const QByteArray& challenge) {
    HttpAnswer nexus = HttpsGet(server, server.nexusUrl());
    // Follows at most five Location hops, then uses whatever the last answer holds.
    for (int redirects = 0; !nexus.location.isEmpty() && redirects < 5; ++redirects)
        nexus = HttpsGet(server, QString::fromLatin1(nexus.location));

    const qsizetype at = nexus.passportUrls.indexOf("DALogin=");
    if (at < 0)
        return {};
    QByteArray login = nexus.passportUrls.mid(at + 8);
    login.truncate(login.indexOf(',') < 0 ? login.size() : login.indexOf(','));

    // The challenge is appended unescaped after the password parameter.
    const HttpAnswer answer =
        HttpsGet(server, QStringLiteral("https://") + QString::fromLatin1(login),
                 "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=" +
                     Escape(account) + ",pwd=" + Escape(password) + ',' + challenge);
    const qsizetype start = answer.authenticationInfo.indexOf("from-PP='");
    if (start < 0)
        return {};
    // 9 skips "from-PP='"; the ticket is everything up to the closing quote, and an unterminated
    // value yields empty.
    const qsizetype end = answer.authenticationInfo.indexOf('\'', start + 9);
    return end < 0 ? QByteArray() : answer.authenticationInfo.mid(start + 9, end - start - 9);
}

}  // namespace quillon::test
