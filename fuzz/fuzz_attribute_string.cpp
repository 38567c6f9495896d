// Reads arbitrary mark-up as a peer's look of the text: splitting, applying,
// numbers, and a peer's face name escaped to stand as one value.
#include "fuzz/FuzzSupport.h"
#include "markup/AttributeString.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    const QString text = fuzz::Text(fuzz::Bytes(data, size));

    const QList<AttributePair> pairs = AttributeString::Split(text);
    for (const AttributePair& pair : pairs) {
        for (const QChar c : pair.value)
            fuzz::Check(c != u' ' && c != u'\r' && c != u'\n', "a value holds a separator");
        (void)AttributeString::ReadNumber(pair.value);
    }
    RichCharFormat chars;
    RichParaFormat para;
    AttributeString::Apply(text, chars, para);
    (void)AttributeString::ReadNumber(text);

    // However a face name is written, escaped it is one value and adds no key.
    const QString escaped = AttributeString::EscapeValue(text);
    const QList<AttributePair> one = AttributeString::Split(QStringLiteral("bold=1 face=") +
                                                            escaped + QStringLiteral(" size=9"));
    fuzz::Check(one.size() == 3, "an escaped value added or removed pairs");
    fuzz::Check(one[1].key == u"face" && one[1].value == escaped, "escaped value changed");
    fuzz::Check(one[2].key == u"size" && one[2].value == u"9", "escaped value ate the next key");
    return 0;
}
