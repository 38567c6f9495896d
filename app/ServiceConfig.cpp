#include "app/ServiceConfig.h"

#include "net/SOCK_NS.h"
#include "settings/SettingsStore.h"

namespace quillon {

ServiceConfig ServiceConfig::Read(const SettingsStore& settings) {
    const QString config = QStringLiteral("CONFIG");
    ServiceConfig out;
    out.dispatchHost = settings.GetString(config, QStringLiteral("NS_HOST"),
                                          QStringLiteral("messenger.hotmail.com"));
    const int port = settings.GetInt(config, QStringLiteral("NS_PORT"), SOCK_NS::kDefaultPort);
    out.dispatchPort =
        port > 0 && port <= 65535 ? static_cast<quint16>(port) : SOCK_NS::kDefaultPort;
    out.passport = MakePassportConfig(settings.GetString(config, QStringLiteral("NEXUS_URL")),
                                      settings.GetString(config, QStringLiteral("CA_FILE")));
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
