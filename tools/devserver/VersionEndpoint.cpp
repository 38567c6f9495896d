/*
 * Answers the update server's version check and download paths for the HTTPS server. serves picks
 * requests by path alone and ignores the query. handle logs every request, refuses anything but
 * GET, and builds a plain-text VER answer or an HTML download page. The announced version, set by
 * setAnnounced or the control line, replaces the client's own version in the answer when it is not
 * empty.
 */
#include "tools/devserver/VersionEndpoint.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <cstdio>

#include "tools/devserver/WireText.h"

namespace quillon::devserver {

namespace {

const QRegularExpression& VersionShape() {
    // Built once on first use; the anchors make the whole text match, so a version is 1 to 64 of
    // these ASCII characters.
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Za-z._-]{1,64}$"));
    return shape;
}

// The Latin-1 conversion maps each byte to one character, so any byte outside the ASCII class
// fails the match.
bool IsVersion(const QByteArray& text) {
    return VersionShape().match(QString::fromLatin1(text)).hasMatch();
}

// Everything before the first '?': "/Ver/index.php?ver=1" gives "/Ver/index.php", and a target
// without '?' comes back whole.
QByteArray PathOf(const QByteArray& target) {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

HttpReply Reply(int status, const QByteArray& reason, const QByteArray& type,
                const QByteArray& body) {
    HttpReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), type));
    reply.body = body;
    return reply;
}

void Log(const QByteArray& text) {
    // Printable escapes control bytes, so a target holding CR or LF still logs as a single line.
    const QByteArray line = "https  " + Printable(text) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

bool VersionEndpoint::serves(const HttpRequest& request) {
    const QByteArray path = PathOf(request.target);
    return path == "/Ver/index.php" || path.startsWith("/download/");
}

HttpReply VersionEndpoint::handle(const HttpRequest& request) const {
    Log(request.method + ' ' + request.target);
    const QByteArray text = "text/plain; charset=utf-8";
    // Checked before the path, so a POST to /download/ also gets 405.
    if (request.method != "GET")
        return Reply(405, "Method Not Allowed", text, "GET only\n");
    const QByteArray path = PathOf(request.target);
    if (path.startsWith("/download/"))
        return Reply(
            200, "OK", "text/html; charset=utf-8",
            "<html><body><p>quillon-devserver hands out no downloads.</p></body></html>\n");

    // The query is everything after the first '?' of the raw target; with no '?' it is empty and
    // every check below fails.
    const qsizetype mark = request.target.indexOf('?');
    const QUrlQuery query(
        QString::fromLatin1(mark < 0 ? QByteArray() : request.target.mid(mark + 1)));
    const QByteArray asked = query.queryItemValue(QStringLiteral("ver")).toLatin1();
    // A missing parameter reads as empty and fails its check, so all three must be present and
    // exact.
    if (query.queryItemValue(QStringLiteral("name")) != QLatin1String("quillon") ||
        query.queryItemValue(QStringLiteral("lang")) != QLatin1String("unicode") ||
        !IsVersion(asked))
        return Reply(400, "Bad Request", text,
                     "expected name=quillon&lang=unicode&ver=<version>\n");

    const QByteArray version = m_announced.isEmpty() ? asked : m_announced;
    return Reply(200, "OK", text,
                 "VER " + version + " https://127.0.0.1:" + QByteArray::number(m_port) +
                     "/download/quillon-" + version + "\r\n");
}

QByteArray VersionEndpoint::control(const QByteArray& line) {
    // simplified trims and collapses runs of whitespace, so "announce-version   1.2 " splits into
    // exactly two words.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.value(0) != "announce-version")
        return {};
    // The bare command clears the announcement, so each client again gets back the version it
    // asked with.
    if (words.size() == 1) {
        m_announced.clear();
    } else if (words.size() == 2 && IsVersion(words[1])) {
        m_announced = words[1];
    } else {
        return "ERR " + line + ": a version is letters, digits, dots and dashes";
    }
    return "OK " + line;
}

QByteArray VersionEndpoint::controlHelp() {
    return "  announce-version [<version>]  the version the update path announces (none: the\n"
           "                                version each client asks with, so it is up to date)\n";
}

}  // namespace quillon::devserver
