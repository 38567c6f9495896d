/*
 * Integer ids for the commands named below; each value differs from all the others, so one id
 * picks exactly one command.
 */
#pragma once

namespace quillon {

// Commands of the main window's menus, the header panel's menus, the tree's
// context menus and the tray menu.
namespace Cmd {
// The seven status commands take consecutive values, 32814 to 32820, in the order online, busy, be
// right back, away, phone, lunch, hidden.
constexpr int kStatusOnline = 32814;
constexpr int kStatusBusy = 32815;
constexpr int kStatusBeRightBack = 32816;
constexpr int kStatusAway = 32817;
constexpr int kStatusPhone = 32818;
constexpr int kStatusLunch = 32819;
constexpr int kStatusHidden = 32820;
// From here on the values follow no order by name or meaning; a new id must differ from every
// value in this list, because the value alone tells the commands apart.
constexpr int kSignOut = 32772;
constexpr int kAutoSignIn = 32851;
constexpr int kShowLog = 32830;
constexpr int kAutoSaveChat = 32833;
constexpr int kChatFolder = 32834;
constexpr int kLogFileFormat = 32845;
constexpr int kOpenReceivedFolder = 32835;
constexpr int kReceivedFolder = 32852;
constexpr int kClose = 32798;
constexpr int kExit = 32801;
constexpr int kToggleMenu = 32826;
constexpr int kAutoHide = 32854;
constexpr int kAddContact = 32775;
constexpr int kBlock = 32777;
constexpr int kUnblock = 32800;
constexpr int kRemoveContact = 32776;
constexpr int kAddGroup = 32783;
constexpr int kRenameGroup = 32784;
constexpr int kRemoveGroup = 32799;
constexpr int kSaveExpand = 32853;
constexpr int kArrangeByGroup = 32791;
constexpr int kArrangeOnline = 32789;
constexpr int kArrangePrivacy = 32823;
constexpr int kOfflineTogether = 32790;
constexpr int kNameFriendly = 32837;
constexpr int kNameCustom = 32838;
constexpr int kNameBoth = 32839;
constexpr int kRenameContact = 32841;
constexpr int kNotifySignIn = 32846;
constexpr int kNotifySignOut = 32847;
constexpr int kChangeName = 32778;
constexpr int kAutoAway = 32832;
constexpr int kAutoBusy = 32857;
constexpr int kTopmost = 32773;
constexpr int kAgreement = 32808;
// This is the only id outside the range 32772 to 32857.
constexpr int kAbout = 57664;
constexpr int kChat = 32824;
constexpr int kBookCall = 32849;
}  // namespace Cmd

}  // namespace quillon
