#pragma once

#include <QString>
#include <optional>

#include "net/Passport.h"
#include "platform/ProxyConfig.h"

namespace quillon {

class SettingsStore;
class SOCK_NS;

// Where the messenger service lives, read from the settings (section CONFIG):
// "NS_HOST" / "NS_PORT" the dispatch server, "NEXUS_URL" the Passport nexus,
// "CA_FILE" extra trusted certificates for a private service, "PROXY_*" the
// proxy of every connection (none set: the environment's).
struct ServiceConfig {
    QString dispatchHost;
    quint16 dispatchPort = 1863;
    PassportConfig passport;
    std::optional<ProxyConfig> proxy;

    static ServiceConfig Read(const SettingsStore& settings);
};

// Points the session at the configured dispatch server and Passport service,
// and every connection from now on at the configured proxy.
void ConfigureSession(SOCK_NS& session, const ServiceConfig& config);

}  // namespace quillon
