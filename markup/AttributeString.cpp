/*
 * Parses attribute strings in two steps. Split cuts the text into key and value pairs, then
 * ApplyPair matches each key ignoring case and writes one field of the character or paragraph
 * format. Pairs apply left to right, so a repeated key ends with its last value. ReadNumber
 * supplies every numeric value, and EscapeValue prepares a value that Split will later read back
 * as one piece.
 */
#include "markup/AttributeString.h"

#include <limits>

#include "markup/ColorNames.h"

namespace quillon {
namespace {

bool IsValueDelimiter(QChar c) {
    return c == u' ' || c == u'\r' || c == u'\n';
}

bool On(QStringView value) {
    return AttributeString::ReadNumber(value) != 0;
}

// Clamps to the qint32 range; callers widen to qint64 first, so a product such as a size times 20
// cannot overflow before the clamp.
qint32 Saturate(qint64 v) {
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

bool KeyIs(QStringView key, QStringView a, QStringView b = {}) {
    return key.compare(a, Qt::CaseInsensitive) == 0 ||
           (!b.isEmpty() && key.compare(b, Qt::CaseInsensitive) == 0);
}

// Only the exact escapes %20 and %3D are turned back, and only in that case; the result is cut to
// RichCharFormat::kFaceUnits UTF-16 units.
QString FaceName(QStringView value) {
    QString face = value.toString()
                       .replace(QStringLiteral("%20"), QStringLiteral(" "))
                       .replace(QStringLiteral("%3D"), QStringLiteral("="));
    if (face.size() > RichCharFormat::kFaceUnits) {
        face.truncate(RichCharFormat::kFaceUnits);
        // Never keep half of a surrogate pair.
        if (face.back().isHighSurrogate())
            face.chop(1);
    }
    return face;
}

void ApplyPair(QStringView key, QStringView value, RichCharFormat& chars, RichParaFormat& para) {
    using E = RichCharFormat::Effect;
    if (KeyIs(key, u"FONT", u"FACE")) {
        chars.face = FaceName(value);
    } else if (KeyIs(key, u"COLOR")) {
        // Any COLOR pair turns off automatic colour, even when the value is neither a number nor a
        // known name. A value such as "#FF0000" therefore leaves the old colour in place.
        chars.Set(E::kAutoColor, false);
        if (!value.isEmpty() && value.front() >= u'0' && value.front() <= u'9') {
            chars.color = ColorRef(AttributeString::ReadNumber(value));
        } else if (const auto rgb = ColorNames::Find(value)) {
            chars.color = ColorRefFromRgb(*rgb);
        }
    } else if (KeyIs(key, u"SIZE")) {
        // The value is multiplied by 20 in 64 bits: size=10 gives 200, and a huge size saturates
        // instead of wrapping.
        chars.height = Saturate(qint64(AttributeString::ReadNumber(value)) * 20);
    } else if (KeyIs(key, u"BOLD")) {
        chars.Set(E::kBold, On(value));
    } else if (KeyIs(key, u"ITALIC")) {
        chars.Set(E::kItalic, On(value));
    } else if (KeyIs(key, u"UNDERLINE")) {
        chars.Set(E::kUnderline, On(value));
    } else if (KeyIs(key, u"STRIKE", u"STRIKEOUT")) {
        chars.Set(E::kStrikeout, On(value));
    } else if (KeyIs(key, u"CHARSET")) {
        // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
        chars.charset = quint8(AttributeString::ReadNumber(value) & 0xFF);
    } else if (KeyIs(key, u"PF", u"PITCHANDFAMILY")) {
        chars.pitchAndFamily = quint8(AttributeString::ReadNumber(value) & 0xFF);
    } else if (KeyIs(key, u"LEFTMARGIN", u"STARTINDENT")) {
        para.startIndent = AttributeString::ReadNumber(value);
    } else if (KeyIs(key, u"RIGHTMARGIN", u"RIGHTINDENT")) {
        para.rightIndent = AttributeString::ReadNumber(value);
    } else if (KeyIs(key, u"OFFSET")) {
        para.offset = AttributeString::ReadNumber(value);
    } else if (KeyIs(key, u"ALIGN", u"ALIGNMENT")) {
        // The alignment word is compared ignoring case; any other word leaves the alignment as it
        // was.
        if (KeyIs(value, u"LEFT"))
            para.alignment = RichParaFormat::kLeft;
        else if (KeyIs(value, u"RIGHT"))
            para.alignment = RichParaFormat::kRight;
        else if (KeyIs(value, u"CENTER"))
            para.alignment = RichParaFormat::kCenter;
    } else if (KeyIs(key, u"LINK")) {
        chars.Set(E::kLink, On(value));
    }
}

}  // namespace

QList<AttributePair> AttributeString::Split(QStringView text) {
    QList<AttributePair> pairs;
    qsizetype at = 0;
    const qsizetype n = text.size();
    // Runs while an "=" remains from the current position, so trailing text that holds no "=" is
    // dropped: in "bold=1 junk" only bold survives. A key runs to the next "=" and may hold
    // blanks, so "x y=1" yields the key "x y", which matches nothing.
    while (text.indexOf(u'=', at) >= 0) {
        // Key: up to the next "=", leading and trailing "=" skipped.
        while (at < n && text[at] == u'=')
            ++at;
        qsizetype end = text.indexOf(u'=', at);
        if (end < 0)
            end = n;
        const QStringView key = text.mid(at, end - at);
        at = end;
        // Every "=" after the key is skipped, so "a==b" gives the value "b".
        while (at < n && text[at] == u'=')
            ++at;
        // Value: up to the next blank, CR or LF, leading ones skipped. A key
        // with nothing after it ends the string with an empty value, which
        // reads as 0 like any value without digits.
        while (at < n && IsValueDelimiter(text[at]))
            ++at;
        if (at >= n) {
            pairs.append({key.toString(), QString()});
            break;
        }
        end = at;
        while (end < n && !IsValueDelimiter(text[end]))
            ++end;
        pairs.append({key.toString(), text.mid(at, end - at).toString()});
        at = end;
        while (at < n && IsValueDelimiter(text[at]))
            ++at;
    }
    return pairs;
}

void AttributeString::Apply(QStringView attributes, RichCharFormat& chars, RichParaFormat& para) {
    for (const AttributePair& pair : Split(attributes))
        ApplyPair(pair.key, pair.value, chars, para);
}

qint32 AttributeString::ReadNumber(QStringView value) {
    qsizetype at = 0;
    bool negative = false;
    // Only one sign is read: "+12abc" gives 12, while "--5" and "-" give 0.
    if (at < value.size() && (value[at] == u'+' || value[at] == u'-')) {
        negative = value[at] == u'-';
        ++at;
    }
    qint64 v = 0;
    for (; at < value.size() && value[at] >= u'0' && value[at] <= u'9'; ++at) {
        v = v * 10 + (value[at].unicode() - u'0');
        // v is held at 2^31 rather than the positive limit, so "-2147483648" comes out exactly as
        // the minimum. "2147483648" is clamped down to the maximum by Saturate.
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            v = qint64(std::numeric_limits<qint32>::max()) + 1;  // saturated; keep reading digits
    }
    return Saturate(negative ? -v : v);
}

QString AttributeString::EscapeValue(QStringView value) {
    // An empty value would take the next pair as its value, and a leading "="
    // would be skipped with the one after the key.
    if (value.isEmpty())
        return QStringLiteral("%20");
    QString out;
    out.reserve(value.size());
    // Blanks are always escaped, but an "=" only while nothing has been written yet. So "My Face"
    // becomes "My%20Face" and "=x" becomes "%3Dx", while "a=b" keeps its "=".
    for (QChar c : value) {
        if (IsValueDelimiter(c))
            out += QStringLiteral("%20");
        else if (c == u'=' && out.isEmpty())
            out += QStringLiteral("%3D");
        else
            out += c;
    }
    return out;
}

}  // namespace quillon
