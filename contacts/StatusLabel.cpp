/*
 * Maps a presence to the text shown after a contact's name and to one of four icon ids; the two
 * switches take the same statuses but group them differently.
 */
#include "contacts/StatusLabel.h"

namespace quillon {

QString StatusLabel(Presence status) {
    switch (status) {
        case Presence::kBusy:
            return QStringLiteral("다른 용무 중");
        case Presence::kBeRightBack:
            return QStringLiteral("곧 돌아오겠음");
        case Presence::kAway:
            return QStringLiteral("자리 비움");
        case Presence::kOnThePhone:
            return QStringLiteral("통화 중");
        case Presence::kOutToLunch:
            return QStringLiteral("식사중");
        case Presence::kIdle:
            return QStringLiteral("부재 중");
        case Presence::kHidden:
            return QStringLiteral("오프라인으로 표시");
        // Online and offline have no label, so the caller shows the name alone.
        case Presence::kOnline:
        case Presence::kOffline:
            break;
    }
    // Values outside the listed statuses also reach this line and get an empty label.
    return QString();
}

int StatusIcon(Presence status) {
    switch (status) {
        case Presence::kOnline:
            return kIconOnline;
        case Presence::kBusy:
        case Presence::kOnThePhone:
            return kIconBusy;
        case Presence::kBeRightBack:
        case Presence::kAway:
        case Presence::kOutToLunch:
        case Presence::kIdle:
            return kIconAway;
        case Presence::kHidden:
        // Hidden takes the offline icon, the same as a contact that is really offline.
        case Presence::kOffline:
            break;
    }
    return kIconOffline;
}

}  // namespace quillon
