#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace quillon {

// The contents of a profile (INI) file, read and edited the way the desktop
// profile functions do it: "[section]" headers and "key=value" lines, names
// matched without regard to case, the first match winning. Text is UTF-8 (a
// leading byte-order mark is accepted and kept).
//
// Editing changes only the one line concerned; every other byte of the file
// (other sections and keys, their order, comments, line endings, even bytes
// that are not valid UTF-8) is written back exactly as it was read.
class IniDocument final {
  public:
    explicit IniDocument(const QByteArray& content = {});

    std::optional<QString> Value(const QString& section, const QString& key) const;

    // Sets section / key, adding the key or the section when missing. Refuses
    // (and changes nothing) when the names or the value cannot be written as
    // one line that reads back the same; see CanStore.
    bool SetValue(const QString& section, const QString& key, const QString& value);

    // A value must not hold a line break; a section name must not hold "]",
    // a key "=" or a leading "[" / ";" / "#"; names must not be blank.
    static bool CanStore(const QString& section, const QString& key, const QString& value);

    QByteArray Content() const;

  private:
    struct Line {
        QByteArray body;  // without the line ending
        QByteArray eol;   // "\n", "\r\n", or empty for an unterminated last line
    };

    int FindSection(const QString& section) const;
    QByteArray NewLineEnding() const;

    bool m_hasBom = false;
    std::vector<Line> m_lines;
};

}  // namespace quillon
