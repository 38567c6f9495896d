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
    out.dispatchPort =
        port > 0 && port <= 65535 ? static_cast<quint16>(port) : SOCK_NS::kDefaultPort;
    out.passport = MakePassportConfig(settings.Get(Key::kNexusUrl), settings.Get(Key::kCaFile));
    return out;
}

void ConfigureSession(SOCK_NS& session, const ServiceConfig& config) {
    session.SetDispatchServer(config.dispatchHost, config.dispatchPort);
    const PassportConfig passport = config.passport;
    session.SetPassportSource([passport](const QString& account, const QString& password,
                                         const QString& challenge, HttpCancel& cancel) {
        return GetPassportTicket(passport, account, password, challenge, &cancel);
    });
}

}  // namespace quillon
