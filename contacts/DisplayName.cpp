/*
 * Chooses a contact's shown name from its custom and friendly names by display mode, and reads the
 * current mode from settings.
 */
#include "contacts/DisplayName.h"

#include "settings/SettingsStore.h"

namespace quillon {

QString DisplayName(const ContactRecord& record, int mode) {
    // A custom name equal to the friendly name counts as none, so mode 2 never shows the same name
    // twice.
    const bool hasOwnName =
        !record.customName.isEmpty() && record.customName != record.friendlyName;
    if (!hasOwnName)
        return record.friendlyName;
    switch (mode) {
        case kNameCustom:
            return record.customName;
        case kNameCustomAndFriendly:
            return record.customName + QLatin1Char(' ') + record.friendlyName;
        default:
            return record.friendlyName;
    }
}

int CurrentNameMode() {
    return Settings().Get(Key::kNameType);
}

}  // namespace quillon
