#pragma once

namespace quillon::ChatCmd {

// Commands of the conversation window's menu bar and context menus.
constexpr int kFileAccept = 32836;      // toggle FILE_ACCEPT
constexpr int kOpenFileFolder = 32835;  // forwarded to the main window
constexpr int kFileFolder = 32852;      // forwarded to the main window
constexpr int kViewLogs = 32830;        // forwarded to the main window
constexpr int kClearDisplay = 32779;
constexpr int kAutoSave = 32833;    // forwarded to the main window
constexpr int kSaveFolder = 32834;  // forwarded to the main window
constexpr int kClose = 32825;
constexpr int kHideMenu = 32826;
constexpr int kHideFrame = 32811;
constexpr int kAutoTransparent = 32840;
constexpr int kFont = 32797;
constexpr int kFontColour = 32809;
constexpr int kUseEmoticons = 32780;
constexpr int kEmoticons = 32803;
constexpr int kBackgroundColour = 32810;
constexpr int kLineColour = 32812;
constexpr int kInvite = 32804;
constexpr int kSameName = 32828;
constexpr int kKeepFlashing = 32827;
constexpr int kMessagePopup = 32831;
constexpr int kMessageSound = 32829;
constexpr int kShowLeaving = 32856;
constexpr int kTopmost = 32773;

// The commands the window hands to the main window unchanged.
constexpr bool IsForwarded(int command) {
    return command == kViewLogs || command == kAutoSave || command == kSaveFolder ||
           command == kOpenFileFolder || command == kFileFolder;
}

}  // namespace quillon::ChatCmd
