/*
 * Parses and rebuilds the "host:port CKI cookie" referral text; Parse turns it into 8-bit bytes,
 * splits it with LineTokenizer and rejects any text whose pieces could not form a connection
 * target.
 */
#include "conv/SwitchboardReferral.h"

#include "net/LineTokenizer.h"
#include "net/WireText.h"

namespace quillon {

std::optional<SwitchboardReferral> SwitchboardReferral::Parse(const QString& text) {
    const QByteArray bytes = ToAnsi(text);
    // Without a colon there is no host:port pair, so the tokenizer is not run at all.
    if (!bytes.contains(':'))
        return std::nullopt;
    LineTokenizer line(bytes);
    SwitchboardReferral referral;
    referral.host = FromAnsi(line.NextToken(":")).trimmed();
    referral.port = FromAnsi(line.NextToken());
    const QByteArray cki = line.NextToken();
    referral.authString = FromAnsi(line.NextToken());
    // Only the number parsed from the port text is range-checked; the text itself is kept
    // unchanged for Text().
    const int port = LeadingInt(ToAnsi(referral.port));
    if (referral.host.isEmpty() || referral.host.contains(QLatin1Char(' ')) || port <= 0 ||
        port > 65535 || cki != "CKI" || referral.authString.isEmpty())
        return std::nullopt;
    return referral;
}

QString SwitchboardReferral::Text() const {
    return host + QLatin1Char(':') + port + QStringLiteral(" CKI ") + authString;
}

}  // namespace quillon
