/*
 * Turns the stored settings into a ServiceConfig and hands it to a messenger session. Read comes
 * first. ConfigureSession then sets the dispatch server, installs the proxy for later connections
 * and gives the session a factory for Passport exchanges.
 */
#include "app/ServiceConfig.h"

#include "net/SOCK_NS.h"
#include "settings/SettingsStore.h"

namespace quillon {

// An unusable port falls back on the same one as an unset setting.
static_assert(Key::kNsPort.fallback == SOCK_NS::kDefaultPort);

ServiceConfig ServiceConfig::Read(const SettingsStore& settings) {
    ServiceConfig out;
    out.dispatchHost = settings.Get(Key::kNsHost);
    const int port = settings.Get(Key::kNsPort);
    // Ports outside 1 to 65535, such as 0 or 70000, fall back on the dispatch default.
    out.dispatchPort =
        port > 0 && port <= 65535 ? static_cast<quint16>(port) : SOCK_NS::kDefaultPort;
    out.passport = MakePassportConfig(settings.Get(Key::kNexusUrl), settings.Get(Key::kCaFile));
    out.proxy = ProxyConfig::FromSettings(
        settings.Get(Key::kProxyType), settings.Get(Key::kProxyHost), settings.Get(Key::kProxyPort),
        settings.Get(Key::kProxyUser), settings.Get(Key::kProxyPassword));
    return out;
}

void ConfigureSession(SOCK_NS& session, const ServiceConfig& config) {
    session.SetDispatchServer(config.dispatchHost, config.dispatchPort);
    ProxyConfig::SetConfigured(config.proxy);
    // This local copy is captured by the factory, so the factory does not depend on config living
    // on.
    const PassportConfig passport = config.passport;
    session.SetPassportExchange([passport](const QString& account, const QString& password,
                                           const QString& challenge, PassportExchange::Done done) {
        return std::make_unique<PassportExchange>(passport, account, password, challenge,
                                                  std::move(done));
    });
}

}  // namespace quillon
