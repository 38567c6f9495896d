#pragma once

#include <QIcon>
#include <QPixmap>

namespace quillon {

// The program's own pictures, drawn in code, by the resource ids the windows
// use: the status icons (130 away, 133 offline, 135 online, 137 busy), the
// tray's sign-in animation frames 133 to 140 (133 is the offline icon, 135 the
// online one, 137 the busy one; the frames between turn a ring around the
// figure while its colour steps from grey to green to red and back), and the
// notice pictures (141 close box, 142 mail, 143 new version, 149 notice in the
// conversation pane, 150 someone added you, 152 to 156 the conversation's
// status line: inviting, connecting, entered, typing, left).
namespace ArtId {
constexpr int kAway = 130;
constexpr int kOffline = 133;
constexpr int kOnline = 135;
constexpr int kBusy = 137;
constexpr int kTrayFirst = 133;
constexpr int kTrayLast = 140;
constexpr int kClose = 141;
constexpr int kMail = 142;
constexpr int kNewVersion = 143;
constexpr int kNotice = 149;
constexpr int kAddedYou = 150;
constexpr int kInviting = 152;
constexpr int kConnecting = 153;
constexpr int kEntered = 154;
constexpr int kTyping = 155;
constexpr int kLeft = 156;
}  // namespace ArtId

// Every id that has a picture, in ascending order.
QList<int> ArtIds();

// The icon for an id, drawn afresh at every size and device pixel ratio it is
// asked for (the tray's and the window manager's); a null icon for an unknown
// id.
QIcon ArtIcon(int id);
// One picture of an id at `size` logical pixels square, drawn for the device
// pixel ratio `dpr` and marked with it (0: the highest of the screens', see
// PictureRatio); null for an unknown id or a size below 1. Pictures are drawn
// once per id, size and ratio and then kept.
QPixmap ArtPixmap(int id, int size = 16, qreal dpr = 0);

// The contact tree's 16 x 16 image list: 0 expanded group, 1 collapsed group,
// 2 contact neither allowed-and-present nor blocked (offline, hidden, or not
// on the allow list), 3 online, 4 away, 5 busy, 6 blocked and online,
// 7 blocked and offline. Kept after the first call, so cheap per paint; null
// outside 0 to 7. Drawn for `dpr` as ArtPixmap is.
constexpr int kTreeImageCount = 8;
QPixmap TreeImage(int index, qreal dpr = 0);

}  // namespace quillon
