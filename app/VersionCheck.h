#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "platform/EventCode.h"
#include "platform/HttpClient.h"

namespace quillon {

class SettingsStore;

// What the update server announced: the newest version and where to get it.
struct VersionAnnouncement {
    QString version;
    QString url;
    friend bool operator==(const VersionAnnouncement&, const VersionAnnouncement&) = default;
};

// Reads a reply of the update server: words split by space, CR and LF; the
// first must be "VER", then the newest version and the download address.
// Nothing unless the reply is well formed and names a version other than
// `running`.
std::optional<VersionAnnouncement> ParseVersionReply(const QString& reply, const QString& running);

// The address of the check for the update host `host` ("host", "host:port" or
// "http[s]://host[:port]"; plain http when no scheme is given). Empty when the
// host is empty or is not a bare host (a path, query, user or space in it).
QString VersionCheckUrl(const QString& host, const QString& version);

// The background check for a newer release: one GET of
// "/Ver/index.php?name=quillon&lang=unicode&ver=<version>" on the event loop
// of the thread that starts it. A 200 reply's body (UTF-8) is posted to
// `owner` as event 10 with the text; any failure only traces "Version check
// fail\n". Destroying the check aborts a request in progress.
class VersionCheck final {
  public:
    static constexpr EventCode kReply = 10;

    // Starts the check for `url` (see VersionCheckUrl); `caFile` adds trusted
    // certificates for a private server. `owner` must outlive the check.
    VersionCheck(QObject* owner, QString url, QString caFile = {});
    ~VersionCheck();
    VersionCheck(const VersionCheck&) = delete;
    VersionCheck& operator=(const VersionCheck&) = delete;

    // A check configured by the settings (CONFIG / "VERSION_HOST", "CA_FILE"),
    // or none when no update host is set: then no request leaves the machine.
    static std::unique_ptr<VersionCheck> StartConfigured(QObject* owner,
                                                         const SettingsStore& settings);

    const QString& Url() const { return m_url; }
    // The request has ended, whatever came of it (the reply is posted before).
    bool Finished() const { return m_finished; }

  private:
    void OnResponse(const HttpResponse& response);

    QString m_url;
    QObject* m_owner;  // outlives the check: it owns it
    bool m_finished = false;
    std::unique_ptr<HttpFetch> m_fetch;
};

}  // namespace quillon
