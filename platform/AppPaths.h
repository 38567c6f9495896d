#pragma once

#include <QString>

namespace quillon {

// Directory of the running executable, with a trailing '/'.
QString ExecutableDir();

// The per-user configuration directory ($XDG_CONFIG_HOME or ~/.config), with
// a trailing '/'.
QString UserConfigDir();

// Whether the program keeps its files beside the executable (portable use):
// only when the user owns that folder and may write in it. An installed
// program in a system prefix never writes there.
bool IsPortableInstall();
// The rule behind it: the user owns `dir` and may write in it.
bool IsOwnWritableFolder(const QString& dir);

// Where the INI settings file lives: the executable's folder when portable,
// otherwise "<config dir>/quillon/". With a trailing '/'.
QString SettingsDir();

// Where the program keeps its own data (custom names): the executable's folder
// when portable, otherwise "$XDG_DATA_HOME/quillon/" (~/.local/share/quillon).
// A settings file named on the command line moves it to that file's folder
// (SetDataDirOverride). With a trailing '/'.
QString DataDir();
void SetDataDirOverride(const QString& dir);

// Where folder dialogs start when the user has chosen nothing yet: received
// files in the user's download folder, logs under the data folder.
QString DefaultReceiveFolder();
QString DefaultLogFolder();

// `chosen` when it names a folder that exists, else `fallback`.
QString ExistingFolderOr(const QString& chosen, const QString& fallback);

// Makes the folder (and its parents) private to the user when it is missing.
bool MakePrivateDir(const QString& dirPath);

}  // namespace quillon
