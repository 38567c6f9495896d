#pragma once

#include <QString>
#include <optional>

namespace quillon {

// Where a conversation finds its switchboard: the text "host:port CKI cookie"
// that an XFR SB answer or an invitation (RNG) carries.
struct SwitchboardReferral {
    QString host;
    QString port;  // decimal text, as the server wrote it
    QString authString;

    // Nothing for a text without a host, a port in 1..65535, the word CKI and
    // a cookie: such a referral could only fail or reach a wrong host.
    static std::optional<SwitchboardReferral> Parse(const QString& text);

    // Back to "host:port CKI cookie".
    QString Text() const;
};

}  // namespace quillon
