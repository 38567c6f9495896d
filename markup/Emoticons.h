#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace quillon {

// One emoticon code found in a text: the cell it names and how many
// characters of the text it covers.
struct EmoticonMatch {
    int cell = -1;
    int length = 0;
    explicit operator bool() const { return cell >= 0; }
};

// A piece of a text: plain characters (cell < 0) or one emoticon code.
struct EmoticonRun {
    qsizetype position = 0;
    qsizetype length = 0;
    int cell = -1;
    bool isEmoticon() const { return cell >= 0; }
    friend bool operator==(const EmoticonRun&, const EmoticonRun&) = default;
};

// The table of emoticon codes: 5 pages of 30 cells, cell index = page x 30 +
// cell. Only some cells have a code; the others stay empty.
class CEmoticonTable final {
  public:
    static constexpr int kPages = 5;
    static constexpr int kCellsPerPage = 30;
    static constexpr int kCells = kPages * kCellsPerPage;

    // The code of a cell, such as ":-)" or "(pi)"; empty for an empty cell or
    // an index outside 0 to 149.
    static QString GetCode(int cell);

    // Whether the cell has a code (and so a picture).
    static bool HasCode(int cell) { return !GetCode(cell).isEmpty(); }

    // The emoticon that starts at `position` of `text`, if any. Codes compare
    // ignoring case; besides the full codes, ":" followed by a code's third
    // character is a short form (":)" for ":-)", ":(" for ":'(").
    static EmoticonMatch Match(QStringView text, qsizetype position);

    // The text cut into plain runs and emoticons, in order, covering every
    // character once; adjacent plain characters form one run. Linear in the
    // length of the text, so a message made of thousands of codes stays fast.
    static QList<EmoticonRun> Split(QStringView text);
};

}  // namespace quillon
