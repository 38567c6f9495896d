#include "net/TraceRedaction.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

namespace {

// Headers whose whole value is a credential: the profile's Passport cookies,
// the file-transfer cookies (peers of this era prove themselves to a sender
// with the invitation cookie itself), and HTTP authentication and cookies.
bool IsSecretHeader(QStringView name) {
    static constexpr QStringView kNames[] = {
        u"MSPAuth",
        u"MSPProf",
        u"MSPSec",
        u"AuthCookie",
        u"Invitation-Cookie",
        u"Authorization",
        u"Proxy-Authorization",
        u"Cookie",
        u"Set-Cookie",
        u"Authentication-Info",
    };
    for (const QStringView secret : kNames) {
        if (name.compare(secret, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsNumber(QStringView word) {
    if (word.isEmpty())
        return false;
    for (const QChar c : word) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

struct Word {
    qsizetype from = 0;
    qsizetype length = 0;
};

QList<Word> Words(QStringView line) {
    QList<Word> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        const qsizetype from = i;
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t')
            ++i;
        if (i > from)
            words.push_back({from, i - from});
    }
    return words;
}

// The command words that carry a secret: the word after CKI (XFR and RNG),
// the ticket of "USR n TWN S", the cookie of the switchboard's "USR n account
// cookie" and "ANS n account cookie session", and of MSNFTP's "USR account
// cookie". The challenge the server sends as "USR n TWN S" is hidden with the
// ticket: the line alone does not say which way it went.
QString RedactCommand(const QString& line) {
    const QList<Word> words = Words(line);
    if (words.isEmpty())
        return line;
    auto word = [&](qsizetype i) {
        return i < words.size() ? QStringView(line).sliced(words[i].from, words[i].length)
                                : QStringView();
    };
    QList<qsizetype> hidden;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (word(i) == u"CKI")
            hidden.push_back(i + 1);
    }
    const QStringView command = word(0);
    if (command == u"USR") {
        if (!IsNumber(word(1))) {
            hidden.push_back(2);  // MSNFTP: USR account cookie
        } else if (word(2) == u"TWN") {
            if (word(3) == u"S")
                hidden.push_back(4);
        } else if (word(2) != u"OK" && word(2) != u"NO") {
            hidden.push_back(3);  // switchboard: USR n account cookie
        }
    } else if (command == u"ANS" && IsNumber(word(1))) {
        hidden.push_back(3);
    }
    QString result = line;
    // From the back, so that earlier positions stay valid.
    std::sort(hidden.begin(), hidden.end(), std::greater<>());
    for (const qsizetype i : hidden) {
        if (i < words.size())
            result.replace(words[i].from, words[i].length, kTraceHidden);
    }
    return result;
}

QString RedactLine(const QString& text) {
    static const QRegularExpression direction(QStringLiteral("^[A-Za-z](<<|>>)"));
    static const QRegularExpression header(QStringLiteral("^([!-9;-~]+)[ \\t]*:"));
    // t= and p= of a Passport ticket, and a password as the login request
    // writes it, wherever they stand: in a URL, a header or a quoted value.
    static const QRegularExpression ticketPart(
        QStringLiteral("(^|[\\s'\"&,;?])(t|p|pwd)=[^&'\"\\s,;]+"),
        QRegularExpression::CaseInsensitiveOption);

    const QRegularExpressionMatch prefix = direction.match(text);
    const qsizetype start = prefix.hasMatch() ? prefix.capturedLength() : 0;
    QString line = text.sliced(start);

    // A line is read as a header only to hide a secret header's value; any
    // other line goes through the command rules too, as "host:port CKI
    // cookie" looks like a header to the pattern.
    const QRegularExpressionMatch named = header.match(line);
    if (named.hasMatch() && IsSecretHeader(named.capturedView(1))) {
        const qsizetype valueAt = named.capturedEnd();
        if (!line.sliced(valueAt).trimmed().isEmpty())
            line = line.left(valueAt) + u' ' + kTraceHidden;
    } else {
        line = RedactCommand(line);
    }
    line.replace(ticketPart, QStringLiteral("\\1\\2=") + kTraceHidden);
    return text.left(start) + line;
}

}  // namespace

QString RedactForTrace(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        const bool cr = line.endsWith(u'\r');
        if (cr)
            line.chop(1);
        line = RedactLine(line);
        if (cr)
            line += u'\r';
    }
    return lines.join(u'\n');
}

void TraceRedacted(QStringView prefix, const QByteArray& utf8Text) {
    if (!lcTrace().isDebugEnabled())
        return;
    DebugTrace(prefix.toString() + RedactForTrace(FromUtf8(utf8Text)) + u'\n');
}

}  // namespace quillon
