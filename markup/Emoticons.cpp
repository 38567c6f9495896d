#include "markup/Emoticons.h"

#include <array>

namespace quillon {

namespace {

// The codes of each page, 4 characters per cell, a blank meaning no
// character: "(H) " is the code "(H)" and four blanks an empty cell.
constexpr std::array<const char16_t*, CEmoticonTable::kPages> kPageCodes = {
    // page 0
    u":-)     (H) :-O ;-) :-P             :'( :-@ :-S     :-(     "
    u":-D     :-|     :-$                                         ",
    // page 1
    u"(^) (C) (B) (D)                                             "
    u"    (pi)                                                    ",
    // page 2
    u"(#) (S) (*)             (um)    (R)                         "
    u"                                                            ",
    // page 3
    u"(@) (&) :-[ (F) (W)                                         "
    u"                                                            ",
    // page 4
    u"(L) (U) (~) (8) (P) (O) (G) (I) (Y) (N) (Z) (X) (K) (6) (A) "
    u"({) (}) (E) (T)                             (au)(M)     (%) ",
};

constexpr int kCodeWidth = 4;

// Upper-cased codes, built once: what Match compares with.
struct Table {
    std::array<QString, CEmoticonTable::kCells> codes;
    std::array<QString, CEmoticonTable::kCells> upper;
    // The cells that have a code, in table order: Match visits only these.
    QList<int> used;

    Table() {
        for (int page = 0; page < CEmoticonTable::kPages; ++page) {
            const QString text = QString::fromUtf16(kPageCodes[page]);
            Q_ASSERT(text.size() == CEmoticonTable::kCellsPerPage * kCodeWidth);
            for (int i = 0; i < CEmoticonTable::kCellsPerPage; ++i) {
                QString code = text.mid(i * kCodeWidth, kCodeWidth);
                code.remove(QLatin1Char(' '));
                const int cell = page * CEmoticonTable::kCellsPerPage + i;
                codes[cell] = code;
                upper[cell] = code.toUpper();
                if (!code.isEmpty())
                    used.append(cell);
            }
        }
    }
};

const Table& TheTable() {
    static const Table table;
    return table;
}

bool CanStart(QChar c) {
    return c == u'(' || c == u':' || c == u';';
}

}  // namespace

QString CEmoticonTable::GetCode(int cell) {
    if (cell < 0 || cell >= kCells)
        return {};
    return TheTable().codes[cell];
}

EmoticonMatch CEmoticonTable::Match(QStringView text, qsizetype position) {
    if (position < 0 || position + 1 >= text.size() || !CanStart(text[position]))
        return {};
    const Table& table = TheTable();
    const QChar next = text[position + 1].toUpper();
    const bool colon = text[position] == u':';
    for (int cell : table.used) {
        const QString& code = table.upper[cell];
        // The whole code, ignoring case.
        const qsizetype length = code.size();
        if (length >= 3 && position + length <= text.size()) {
            qsizetype i = 0;
            while (i < length && text[position + i].toUpper() == code[i])
                ++i;
            if (i == length)
                return {cell, int(length)};
        }
        // The short form: a colon and the code's third character.
        if (colon && code.size() >= 3 && next == code[2])
            return {cell, 2};
    }
    return {};
}

QList<EmoticonRun> CEmoticonTable::Split(QStringView text) {
    QList<EmoticonRun> runs;
    qsizetype pending = 0;  // start of the plain run not yet written
    qsizetype p = 0;
    while (p < text.size()) {
        const EmoticonMatch match = Match(text, p);
        if (!match) {
            ++p;
            continue;
        }
        if (p > pending)
            runs.append({pending, p - pending, -1});
        runs.append({p, match.length, match.cell});
        p += match.length;
        pending = p;
    }
    if (p > pending)
        runs.append({pending, p - pending, -1});
    return runs;
}

}  // namespace quillon
