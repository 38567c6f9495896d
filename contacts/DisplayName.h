#pragma once

#include <QString>

#include "contacts/ContactRecord.h"

namespace quillon {

// Name display modes (NAME_TYPE).
enum NameMode : int {
    kNameFriendly = 0,          // the name the contact chose
    kNameCustom = 1,            // the name the user gave, when there is one
    kNameCustomAndFriendly = 2  // both, the user's first
};

// How a contact is named to the user in the given mode; unknown modes show the
// friendly name.
QString DisplayName(const ContactRecord& record, int mode);

// The mode in effect now: NAME_TYPE of CONFIG, default 2.
int CurrentNameMode();

}  // namespace quillon
