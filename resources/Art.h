#pragma once

#include <QIcon>
#include <QPixmap>

namespace quillon {

// The program's own pictures, drawn in code, by the resource ids the windows
// use: the status icons (130 away, 133 offline, 135 online, 137 busy), the
// tray's sign-in animation frames 133 to 140 (133 is the offline icon, 135 the
// online one, 137 the busy one), and the notice icons (142 mail).
namespace ArtId {
constexpr int kAway = 130;
constexpr int kOffline = 133;
constexpr int kOnline = 135;
constexpr int kBusy = 137;
constexpr int kTrayFirst = 133;
constexpr int kTrayLast = 140;
constexpr int kMail = 142;
}  // namespace ArtId

// The icon for an id, in the sizes windows and the tray ask for (16, 22, 32,
// 48); a null icon for an unknown id.
QIcon ArtIcon(int id);
// One picture of an id at `size` pixels square.
QPixmap ArtPixmap(int id, int size = 16);

// The contact tree's 16 x 16 image list: 0 expanded group, 1 collapsed group,
// 2 contact not allowed (not on AL, or not blocked), 3 online, 4 away, 5 busy,
// 6 blocked and online, 7 blocked and offline.
constexpr int kTreeImageCount = 8;
QPixmap TreeImage(int index);

}  // namespace quillon
