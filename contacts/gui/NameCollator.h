#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QLocale;
struct UCollator;

namespace quillon {

// Where a name stands in a locale's collation order, as bytes that compare as
// the names do. The first eight bytes are held as a number, so that telling
// two names apart mostly reads nothing beyond the two keys themselves: the
// contact tree compares keys of thousands of rows spread over the heap.
class NameKey final {
  public:
    NameKey() = default;

    // Below, at or above zero as this name sorts before, with or after `other`.
    int Compare(const NameKey& other) const {
        if (m_head != other.m_head)
            return m_head < other.m_head ? -1 : 1;
        return m_rest.compare(other.m_rest);
    }

  private:
    friend class NameCollator;
    quint64 m_head = 0;  // the first eight bytes, the first the highest; zeros past the end
    QByteArray m_rest;   // the bytes after those
};

// The collation of one locale (ICU's): keys for names, and comparisons in the
// same order as the keys. The collation data is opened at the first name, not
// before (the tree is made at start, its names come with the list). Without
// collation data for the locale, names sort by their UTF-16 code units.
class NameCollator final {
  public:
    explicit NameCollator(const QLocale& locale);
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    NameKey Key(const QString& name) const;
    int Compare(const QString& a, const QString& b) const;

  private:
    // The collator, opened on first use; null when there is none.
    UCollator* Collator() const;

    QByteArray m_localeName;
    mutable bool m_opened = false;
    mutable UCollator* m_collator = nullptr;
};

}  // namespace quillon
