/*
 * Tells whether a file extension is on a fixed list, comparing in lower case.
 */
#include "conv/BlockedExtensions.h"

#include <QSet>

namespace quillon {

bool IsBlockedExtension(const QString& extension) {
    // Built once, at the first call; every entry is lower case and has no dot, so "EXE" matches
    // and ".exe" does not.
    static const QSet<QString> blocked = {
        "ade", "adp", "app", "asp", "bas", "bat", "cer", "chm", "cmd", "com", "cpl",
        "crt", "csh", "exe", "fxp", "hlp", "hta", "inf", "ins", "isp", "its", "js",
        "jse", "ksh", "lnk", "mad", "maf", "mag", "mam", "maq", "mar", "mas", "mat",
        "mau", "mav", "maw", "mda", "mdb", "mde", "mdt", "mdw", "mdz", "mp3", "msc",
        "msi", "msp", "mst", "ops", "pcd", "pif", "prf", "prg", "pst", "reg", "scf",
        "scr", "sct", "shb", "shs", "tmp", "url", "vb",  "vbe", "vbs", "vsd", "vsmacros",
        "vss", "vst", "vsw", "ws",  "wsc", "wsf", "wsh"};
    return blocked.contains(extension.toLower());
}

}  // namespace quillon
