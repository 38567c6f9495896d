#pragma once

#include <QTemporaryDir>
#include <memory>

#include "settings/SettingsStore.h"
#include "tests/support/DevServerProcess.h"

namespace quillon::test {

// The devserver with the given accounts (its defaults when empty), and
// settings of the test's own that point every client at it; the previous
// settings come back when the service ends. Tests using it link the settings
// store.
struct LocalService {
    explicit LocalService(const QByteArray& accounts = {}) {
        started = server.start(accounts);
        previous = InstallSettings(std::make_unique<SettingsStore>(
            dir.filePath("quillon_unicode.ini"), dir.filePath("user.json")));
        Settings().CreateIniFile();
        Settings().SetString("CONFIG", "NS_HOST", "127.0.0.1");
        Settings().SetInt("CONFIG", "NS_PORT", server.dispatchPort());
        Settings().SetString("CONFIG", "NEXUS_URL", server.nexusUrl());
        Settings().SetString("CONFIG", "CA_FILE", server.caFile());
    }
    ~LocalService() { InstallSettings(std::move(previous)); }

    DevServerProcess server;
    bool started = false;
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> previous;
};

}  // namespace quillon::test
