#include "contacts/gui/NameCollator.h"

#include <unicode/ucol.h>

#include <QLocale>
#include <QVarLengthArray>

namespace quillon {

namespace {

constexpr int kHeadBytes = 8;

}  // namespace

NameCollator::NameCollator(const QLocale& locale) : m_localeName(locale.name().toLatin1()) {}

UCollator* NameCollator::Collator() const {
    if (m_opened)
        return m_collator;
    m_opened = true;
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(m_localeName.constData(), &status);
    if (U_FAILURE(status)) {
        if (m_collator)
            ucol_close(m_collator);
        m_collator = nullptr;
        return nullptr;
    }
    // As the toolkit's collator sets it up: canonically equivalent texts
    // (composed or decomposed Hangul) sort alike, letters' case and accents
    // count, digits and punctuation are characters like the others.
    ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return m_collator;
}

NameCollator::~NameCollator() {
    if (m_collator)
        ucol_close(m_collator);
}

NameKey NameCollator::Key(const QString& name) const {
    QVarLengthArray<uint8_t, 256> bytes;
    int length = 0;
    if (UCollator* collator = Collator()) {
        const auto* text = reinterpret_cast<const UChar*>(name.utf16());
        const auto size = static_cast<int32_t>(name.size());
        // The key's length with its closing zero byte, whatever the room.
        length = ucol_getSortKey(collator, text, size, bytes.data(), int32_t(bytes.size()));
        if (length > bytes.size()) {
            bytes.resize(length);
            length = ucol_getSortKey(collator, text, size, bytes.data(), length);
        }
        length = qMax(0, length - 1);
    } else {
        // Code order: each unit as three bytes of seven bits, the highest
        // first, each plus one, so that no key byte is zero (zeros stand for
        // "ended" in the head).
        for (const QChar c : name) {
            const uint unit = c.unicode();
            bytes.append(uint8_t((unit >> 14) + 1));
            bytes.append(uint8_t(((unit >> 7) & 0x7f) + 1));
            bytes.append(uint8_t((unit & 0x7f) + 1));
        }
        length = int(bytes.size());
    }
    NameKey key;
    for (int i = 0; i < kHeadBytes; ++i)
        key.m_head = (key.m_head << 8) | (i < length ? bytes[i] : 0u);
    if (length > kHeadBytes)
        key.m_rest = QByteArray(reinterpret_cast<const char*>(bytes.data()) + kHeadBytes,
                                length - kHeadBytes);
    return key;
}

int NameCollator::Compare(const QString& a, const QString& b) const {
    UCollator* collator = Collator();
    if (!collator)
        return Key(a).Compare(Key(b));
    const UCollationResult result = ucol_strcoll(
        collator, reinterpret_cast<const UChar*>(a.utf16()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar*>(b.utf16()), static_cast<int32_t>(b.size()));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace quillon
