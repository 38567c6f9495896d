#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "markup/RichFormat.h"

namespace quillon {

// One key=value pair of an attribute string, as the tokenizer cut it.
struct AttributePair {
    QString key;
    QString value;
    friend bool operator==(const AttributePair&, const AttributePair&) = default;
};

// The mark-up that describes the look of the next text, such as
// "leftmargin=50 color=gray bold=1". Pairs are key=value with no blanks around
// "="; pairs are separated by blanks, CR or LF; a value cannot hold a blank
// (a face name writes it as "%20"). Unknown keys, colour names and alignment
// words are ignored; a later key overrides an earlier one.
class AttributeString final {
  public:
    // Changes only the fields the string names.
    static void Apply(QStringView attributes, RichCharFormat& chars, RichParaFormat& para);

    // The pairs in order, keys and values as written.
    static QList<AttributePair> Split(QStringView attributes);

    // A decimal number: optional sign, digits up to the first other character,
    // none read as 0; saturates at the 32-bit range.
    static qint32 ReadNumber(QStringView value);

    // A text made safe to stand as one value (a face name from a peer): blanks,
    // CR and LF become "%20", so it can never end the value or add keys; an
    // empty text is "%20" and a leading "=" is "%3D", so neither takes the
    // next pair or loses a character. A face reads "%20" and "%3D" back.
    static QString EscapeValue(QStringView value);
};

}  // namespace quillon
