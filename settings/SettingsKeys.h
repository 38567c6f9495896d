#pragma once

// Every setting of the program, with its section and the default its readers
// use, declared once. Read and write them through the typed accessors of
// SettingsStore: Settings().Get(Key::kChatSave), Settings().Set(Key::kFilePath, folder).

namespace quillon {

struct IntKey {
    const char* section;
    const char* name;
    int fallback;
};

struct StringKey {
    const char* section;
    const char* name;
    const char* fallback;
};

namespace Key {

// ---- CONFIG -----------------------------------------------------------------
inline constexpr StringKey kAgreement{"CONFIG", "AGREEMENT", ""};
inline constexpr IntKey kAutoBusy{"CONFIG", "AUTO_BUSY", 1};
inline constexpr IntKey kAutoHide{"CONFIG", "AUTO_HIDE", 0};
inline constexpr IntKey kAway{"CONFIG", "AWAY", 1};
inline constexpr IntKey kAwayTime{"CONFIG", "AWAY_TIME", 10};  // minutes
inline constexpr IntKey kChatAlpha{"CONFIG", "CHAT_ALPHA", 0};
inline constexpr StringKey kChatFile{"CONFIG", "CHAT_FILE", "{UID}_%Y%m.txt"};
inline constexpr StringKey kChatPath{"CONFIG", "CHAT_PATH", ""};
inline constexpr IntKey kChatSave{"CONFIG", "CHAT_SAVE", 0};
inline constexpr IntKey kEmoticon{"CONFIG", "EMOTICON", 1};
inline constexpr IntKey kEmoticonUse{"CONFIG", "EMOTICON_USE", 1};
inline constexpr StringKey kExpand{"CONFIG", "EXPAND", ""};
inline constexpr IntKey kFileAccept{"CONFIG", "FILE_ACCEPT", 0};
inline constexpr StringKey kFilePath{"CONFIG", "FILE_PATH", ""};
// 0: the remembered password stays scrambled in the settings, never in the keyring.
inline constexpr IntKey kKeyring{"CONFIG", "KEYRING", 1};
// Notices through the desktop's notification service; the default depends on
// the session (see DesktopNotificationsChosen).
inline constexpr IntKey kDesktopNotify{"CONFIG", "DESKTOP_NOTIFY", 0};
inline constexpr IntKey kFontColor{"CONFIG", "FONT_CO", 0};
inline constexpr IntKey kFontCharset{"CONFIG", "FONT_CS", 0};
inline constexpr StringKey kFontEffects{"CONFIG", "FONT_EF", ""};
inline constexpr StringKey kFontName{"CONFIG", "FONT_FN", "Tahoma"};
inline constexpr IntKey kFontPitchFamily{"CONFIG", "FONT_PF", 0};
inline constexpr IntKey kFontSize{"CONFIG", "FONT_SIZE", 9};
inline constexpr IntKey kGroupExpand{"CONFIG", "GROUP_EXPAND", 0};
inline constexpr IntKey kGroupOffline{"CONFIG", "GROUP_OFFLINE", 1};
inline constexpr IntKey kGroupType{"CONFIG", "GROUP_TYPE", 1};
inline constexpr IntKey kLogInit{"CONFIG", "LOG_INIT", 1};
inline constexpr IntKey kMessageNotice{"CONFIG", "MSG_NOTI", 1};
inline constexpr IntKey kMessageSound{"CONFIG", "MSG_SOUND", 1};
// The tree's readers default to both names; whether the custom names are
// loaded at sign-in is read with 1 (Session, ContactModel::LoadCustomNames).
inline constexpr IntKey kNameType{"CONFIG", "NAME_TYPE", 2};
inline constexpr IntKey kNotifyExit{"CONFIG", "NOTI_EXIT", 0};
inline constexpr IntKey kNotifySignIn{"CONFIG", "NOTI_LOGIN", 1};
inline constexpr IntKey kAutoSignIn{"CONFIG", "NOTI_LOGIN_AUTO", 0};
inline constexpr IntKey kNotifySignOut{"CONFIG", "NOTI_LOGOFF", 0};
inline constexpr IntKey kSendPort{"CONFIG", "SEND_PORT", 10000};
inline constexpr IntKey kUserSkip{"CONFIG", "USER_SKIP", 0};
// Where the service lives (see the README).
inline constexpr StringKey kNsHost{"CONFIG", "NS_HOST", "messenger.hotmail.com"};
inline constexpr IntKey kNsPort{"CONFIG", "NS_PORT", 1863};
// Empty: the Passport client's own nexus (see MakePassportConfig).
inline constexpr StringKey kNexusUrl{"CONFIG", "NEXUS_URL", ""};
inline constexpr StringKey kCaFile{"CONFIG", "CA_FILE", ""};
inline constexpr StringKey kVersionHost{"CONFIG", "VERSION_HOST", ""};
// The proxy of every outgoing connection: type "socks5", "http" or "none";
// empty leaves it to the environment (all_proxy, https_proxy, no_proxy).
inline constexpr StringKey kProxyType{"CONFIG", "PROXY_TYPE", ""};
inline constexpr StringKey kProxyHost{"CONFIG", "PROXY_HOST", ""};
inline constexpr IntKey kProxyPort{"CONFIG", "PROXY_PORT", 1080};
inline constexpr StringKey kProxyUser{"CONFIG", "PROXY_USER", ""};
inline constexpr StringKey kProxyPassword{"CONFIG", "PROXY_PASS", ""};

// ---- WINDOW -----------------------------------------------------------------
inline constexpr IntKey kChatX{"WINDOW", "CHAT_X", 300};
inline constexpr IntKey kChatY{"WINDOW", "CHAT_Y", 200};
inline constexpr IntKey kChatWidth{"WINDOW", "CHAT_CX", 200};
inline constexpr IntKey kChatHeight{"WINDOW", "CHAT_CY", 300};
inline constexpr IntKey kChatSplit{"WINDOW", "CHAT_SPLIT", 100};
inline constexpr IntKey kChatTopmost{"WINDOW", "CHAT_TOPMOST", 1};
inline constexpr IntKey kChatFrame{"WINDOW", "CHAT_FRAME", 1};
inline constexpr IntKey kChatMenu{"WINDOW", "CHAT_MENU", 1};
inline constexpr IntKey kChatFlash{"WINDOW", "CHAT_FLASH", 0};
inline constexpr IntKey kChatBackground{"WINDOW", "CHAT_BG_COLOR", 0xFFFFFF};
inline constexpr IntKey kChatBorder{"WINDOW", "CHAT_BD_COLOR", 0xC0C0C0};
inline constexpr IntKey kLogX{"WINDOW", "LOG_X", 100};
inline constexpr IntKey kLogY{"WINDOW", "LOG_Y", 100};
inline constexpr IntKey kLogWidth{"WINDOW", "LOG_CX", 400};
inline constexpr IntKey kLogHeight{"WINDOW", "LOG_CY", 300};
// The main window's place defaults to the bottom right of the work area,
// which only the window knows: it passes its own fallback.
inline constexpr IntKey kMainX{"WINDOW", "MAIN_X", 0};
inline constexpr IntKey kMainY{"WINDOW", "MAIN_Y", 0};
inline constexpr IntKey kMainWidth{"WINDOW", "MAIN_CX", 200};
inline constexpr IntKey kMainHeight{"WINDOW", "MAIN_CY", 300};
inline constexpr IntKey kMainMenu{"WINDOW", "MAIN_MENU", 1};
inline constexpr IntKey kMainTopmost{"WINDOW", "MAIN_TOPMOST", 0};

// ---- LOGIN ------------------------------------------------------------------
inline constexpr IntKey kSaveAccount{"LOGIN", "SAVE_UID", 0};
inline constexpr IntKey kSavePassword{"LOGIN", "SAVE_PWD", 0};
inline constexpr IntKey kSignInHidden{"LOGIN", "LOGIN_HIDE", 0};
inline constexpr StringKey kAccount{"LOGIN", "LOGIN_UID", ""};
inline constexpr StringKey kPassword{"LOGIN", "LOGIN_PWD", ""};  // scrambled, see PasswordScramble

}  // namespace Key

}  // namespace quillon
