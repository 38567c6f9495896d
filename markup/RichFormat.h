#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// A colour as the mark-up and the message font carry it: 0x00BBGGRR.
using ColorRef = quint32;

constexpr ColorRef ColorRefFromRgb(quint32 rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
constexpr int ColorRefRed(ColorRef c) {
    return int(c & 0xFF);
}
constexpr int ColorRefGreen(ColorRef c) {
    return int((c >> 8) & 0xFF);
}
constexpr int ColorRefBlue(ColorRef c) {
    return int((c >> 16) & 0xFF);
}

// The look of the next appended text: what the attribute keys can change.
struct RichCharFormat {
    enum Effect : quint32 {
        kBold = 0x1,
        kItalic = 0x2,
        kUnderline = 0x4,
        kStrikeout = 0x8,
        kProtected = 0x10,
        kLink = 0x20,
        kHidden = 0x40,
        kAutoColor = 0x80,
    };
    static constexpr int kFaceUnits = 31;  // the face field holds 32 units with its terminator

    QString face = QStringLiteral("Tahoma");
    int height = 180;  // twips (1/20 point)
    ColorRef color = 0;
    quint8 charset = 1;  // "default charset"
    quint8 pitchAndFamily = 0;
    quint32 effects = kAutoColor;

    bool Has(Effect e) const { return (effects & e) != 0; }
    void Set(Effect e, bool on) { effects = on ? (effects | e) : (effects & ~quint32(e)); }
    friend bool operator==(const RichCharFormat&, const RichCharFormat&) = default;
};

// The paragraph of the next appended text. Indents are in twips.
struct RichParaFormat {
    enum Alignment : quint16 { kLeft = 1, kRight = 2, kCenter = 3 };

    qint32 startIndent = 0;  // first line
    qint32 rightIndent = 0;
    qint32 offset = 0;  // second and later lines, relative to the first
    quint16 alignment = kLeft;

    friend bool operator==(const RichParaFormat&, const RichParaFormat&) = default;
};

}  // namespace quillon
