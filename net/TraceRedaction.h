#pragma once

#include <QLatin1StringView>
#include <QString>

namespace quillon {

// What a trace shows in place of a secret.
inline constexpr QLatin1StringView kTraceHidden{"<hidden>"};

// `text` as it may be traced: protocol lines of the notification, switchboard
// and MSNFTP sessions (received or sent, one or several, with or without CR
// LF and a direction prefix such as "N<<") and header blocks (message
// payloads, invitations, HTTP headers) with every credential replaced by
// kTraceHidden: the Passport ticket and its t= / p= values, passwords in an
// Authorization header, MSPAuth and the other profile cookies, HTTP cookies,
// switchboard cookies (CKI, USR, ANS) and file-transfer cookies (AuthCookie,
// Invitation-Cookie, MSNFTP USR). The rest is kept as it is so that traces
// stay readable; only the trace changes, never what is sent.
QString RedactForTrace(const QString& text);

// Traces `prefix` followed by the redacted `text` and a line end; nothing is
// converted or redacted while traces are off.
void TraceRedacted(QStringView prefix, const QByteArray& utf8Text);

}  // namespace quillon
