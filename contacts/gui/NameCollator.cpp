#include "contacts/gui/NameCollator.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <climits>

#include <QLocale>

namespace quillon {

namespace {

constexpr int kHeadBytes = 16;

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

QByteArray NameCollator::KeyBytes(const QString& name, int from, int count) const {
    QByteArray bytes;
    if (UCollator* collator = Collator()) {
        // The key is made in parts, from its start; only the parts asked for.
        UCharIterator text;
        uiter_setString(&text, reinterpret_cast<const UChar*>(name.utf16()),
                        static_cast<int32_t>(name.size()));
        uint32_t state[2] = {0, 0};
        UErrorCode status = U_ZERO_ERROR;
        uint8_t part[256];
        int made = 0;
        while (made < from + count) {
            const int32_t want = qMin<int32_t>(int32_t(sizeof part), from + count - made);
            const int32_t got = ucol_nextSortKeyPart(collator, &text, state, part, want, &status);
            if (U_FAILURE(status) || got <= 0)
                break;
            const int skip = qBound(0, from - made, int(got));
            bytes.append(reinterpret_cast<const char*>(part) + skip, got - skip);
            made += got;
            if (got < want)
                break;
        }
        return bytes;
    }
    // Code order: each unit as three bytes of seven bits, the highest first,
    // each plus one, so that no key byte is zero.
    for (const QChar c : name) {
        const uint unit = c.unicode();
        bytes.append(char((unit >> 14) + 1));
        bytes.append(char(((unit >> 7) & 0x7f) + 1));
        bytes.append(char((unit & 0x7f) + 1));
    }
    return bytes.mid(from, count);
}

NameKey NameCollator::Key(const QString& name) const {
    NameKey key;
    const QByteArray head = KeyBytes(name, 0, kHeadBytes);
    for (int i = 0; i < kHeadBytes; ++i) {
        quint64& part = key.m_head[i / 8];
        part = (part << 8) | (i < head.size() ? quint8(head[i]) : 0u);
    }
    key.m_headLength = int(head.size());
    key.m_collator = this;
    if (head.size() < kHeadBytes)
        key.m_rest.emplace();
    else
        key.m_name = name;
    return key;
}

int NameKey::Compare(const NameKey& other) const {
    for (int i = 0; i < 2; ++i) {
        if (m_head[i] != other.m_head[i])
            return m_head[i] < other.m_head[i] ? -1 : 1;
    }
    // Equal so far: a key that ends within its head comes before any that
    // goes on (their heads agree, so it is a prefix of the longer).
    if (m_headLength != other.m_headLength)
        return m_headLength < other.m_headLength ? -1 : 1;
    return Rest().compare(other.Rest());
}

const QByteArray& NameKey::Rest() const {
    if (!m_rest)
        m_rest = m_collator ? m_collator->KeyBytes(m_name, kHeadBytes, INT_MAX - kHeadBytes)
                            : QByteArray();
    return *m_rest;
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
