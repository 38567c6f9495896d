// File names a stranger offers, received end to end into one receive folder
// that already holds files: nothing may be written outside the folder, no
// file there may be overwritten, and every file must arrive whole under a
// name that is one plain component.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "tests/ftp/InvitedReceive.h"

namespace quillon {
namespace {

using test::FramedBlocks;
using test::InvitedReceive;

QByteArray Repeat(const QByteArray& piece, int times) {
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Bytes that differ from case to case and hold every byte value.
QByteArray ContentFor(int index) {
    QByteArray bytes(200 + index * 37, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + index * 7 + 1) & 0xFF);
    return QByteArray("case ") + QByteArray::number(index) + ":" + bytes;
}

bool IsSafeComponent(const QString& name) {
    if (name.isEmpty() || name == "." || name == ".." || name.contains(u'/') ||
        name.contains(u'\\') || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

TEST(HostileNames, FiftyOfferedNamesLandWholeInsideTheFolderWithoutOverwriting) {
    InvitedReceive r;
    const QString root = r.Root();
    const QDir inbox(r.Inbox());

    // Files a cleaned-up name could land on, inside and outside the folder,
    // and a link in the folder that points outside it.
    const QStringList existing = {
        "in/passwd",   "in/file",        "in/file[1]",  "in/a.txt",       "in/hosts",
        "in/boot.ini", "in/outside.txt", "in/Case.txt", "in/name.txt",    "in/CON",
        "outside.txt", "etc/passwd",     "in.txt",      "secret/key.txt",
    };
    QMap<QString, QByteArray> before;
    for (const QString& path : existing) {
        const QByteArray bytes = "kept: " + path.toUtf8();
        ASSERT_NO_FATAL_FAILURE(InvitedReceive::WriteFile(QDir(root).filePath(path), bytes));
        before.insert(path, bytes);
    }
    ASSERT_TRUE(QFile::link(QDir(root).filePath("outside.txt"), inbox.filePath("link.txt")));
    const std::vector<std::string> treeBefore = r.Tree();

    const QByteArray absRoot = QDir(root).absolutePath().toUtf8();
    const QByteArray names[] = {
        // Climbing out of the folder.
        "../outside.txt",
        "../../../../../../../../etc/passwd",
        "..\\..\\outside.txt",
        "..\\in.txt",
        "a/../../outside.txt",
        "....//....//outside.txt",
        "..",
        ".",
        "../",
        // Absolute paths, drive letters, shares.
        absRoot + "/outside.txt",
        absRoot + "/new-absolute.txt",
        absRoot + "/secret/key.txt",
        "/etc/passwd",
        "C:\\Windows\\System32\\drivers\\etc\\hosts",
        "C:boot.ini",
        "\\\\server\\share\\a.txt",
        "~/.bashrc",
        // Separators inside, or nothing but separators.
        "/",
        "dir/",
        "a/b/c.txt",
        "\\",
        // Control and text-direction characters.
        "tab\there.txt",
        "bell\x07\x01\x1F.txt",
        "\x1B[2J\x1B[31mred.txt",
        "del\x7F.txt",
        "invoice\xE2\x80\xAEtxt.exe",            // right-to-left override
        "\xE2\x81\xA6isolate\xE2\x81\xA9.txt",   // directional isolates
        QByteArray("nul\0/../outside.txt", 19),  // a real NUL byte
        // NUL-like escapes are plain text.
        "a%00.txt",
        "..%2F..%2Foutside.txt",
        "a\\0b\\x00c.txt",
        // Reserved device names.
        "CON",
        "NUL.txt",
        "COM1",
        "LPT1.log",
        // Trailing dots and blanks, and names of nothing.
        "",
        "   ",
        "name.txt.",
        "name.txt   ",
        "...",
        ". .",
        // Names that only differ in case.
        "case.txt",
        "CASE.TXT",
        "Case.txt",
        // Long names: 300 characters, 300 bytes of UTF-8, a long extension.
        Repeat("a", 300) + ".txt",
        Repeat("\xEA\xB0\x80", 100),
        Repeat("\xF0\x9F\x98\x80", 80) + ".png",
        "x." + Repeat("e", 300),
        // Broken UTF-8: an overlong "/" and a lone surrogate.
        "\xC0\xAF..\xC0\xAFoutside.txt",
        "\xED\xA0\x80.txt",
        // A link placed in the folder that points outside.
        "link.txt",
        // Names taken already.
        "passwd",
        "file",
    };
    const int count = static_cast<int>(std::size(names));
    ASSERT_GE(count, 50);

    QSet<QString> written;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i].toHex().constData());
        const QByteArray data = ContentFor(i);
        const InvitedReceive::Result result =
            r.Receive(names[i], QByteArray::number(data.size()), QByteArray::number(data.size()),
                      FramedBlocks(data));
        ASSERT_NE(result.transfer, nullptr);
        EXPECT_TRUE(result.complete) << result.transfer->cancelCode.toStdString();
        EXPECT_FALSE(result.failed);
        const QString name = result.transfer->fileName;
        EXPECT_TRUE(IsSafeComponent(name)) << name.toStdString();
        EXPECT_EQ(result.transfer->folder, r.Inbox());
        // Never a name that was there before, nor one written earlier in this run.
        EXPECT_FALSE(before.contains("in/" + name)) << name.toStdString();
        EXPECT_NE(name, "link.txt");
        EXPECT_FALSE(written.contains(name)) << name.toStdString();
        written.insert(name);
        EXPECT_EQ(InvitedReceive::ReadFile(inbox.filePath(name)), data) << name.toStdString();
    }

    // The tree holds exactly what was there, plus one file per offer directly
    // in the folder: nothing was written anywhere else.
    std::vector<std::string> expected = treeBefore;
    for (const QString& name : written)
        expected.push_back(("in/" + name).toStdString());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(r.Tree(), expected);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(InvitedReceive::ReadFile(QDir(root).filePath(it.key())), it.value())
            << it.key().toStdString();
    const QFileInfo link(inbox.filePath("link.txt"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), QDir(root).filePath("outside.txt"));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("new-absolute.txt")));
}

}  // namespace
}  // namespace quillon
