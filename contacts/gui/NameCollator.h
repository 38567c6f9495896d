#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class QLocale;
struct UCollator;

namespace quillon {

class NameCollator;

// Where a name stands in a locale's collation order, as bytes that compare as
// the names do. The first sixteen bytes are held as two numbers, so that
// telling two names apart mostly reads nothing beyond the two keys themselves
// (the contact tree compares keys of thousands of rows spread over the heap);
// the bytes after them are made only when two names agree that far. Sixteen:
// a Hangul syllable takes four to six bytes, a Latin letter two.
class NameKey final {
  public:
    NameKey() = default;

    // Below, at or above zero as this name sorts before, with or after `other`.
    int Compare(const NameKey& other) const;
    // The first eight bytes as a number: keys with different heads compare
    // as their heads do.
    quint64 Head() const { return m_head[0]; }

  private:
    friend class NameCollator;
    // The bytes after the first sixteen; empty for a short key.
    const QByteArray& Rest() const;

    quint64 m_head[2] = {0, 0};  // the first bytes, the first the highest; zeros past the end
    int m_headLength = 0;        // how many of the sixteen there are
    const NameCollator* m_collator = nullptr;
    QString m_name;
    mutable std::optional<QByteArray> m_rest;
};

// The collation of one locale (ICU's): keys for names, and comparisons in the
// same order as the keys. The collation data is opened at the first name, not
// before (the tree is made at start, its names come with the list). Without
// collation data for the locale, names sort by their UTF-16 code units. Keys
// made by a collator must not outlive it.
class NameCollator final {
  public:
    explicit NameCollator(const QLocale& locale);
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    NameKey Key(const QString& name) const;
    int Compare(const QString& a, const QString& b) const;

  private:
    friend class NameKey;
    // The collator, opened on first use; null when there is none.
    UCollator* Collator() const;
    // The key bytes of `name` from byte `from` on, at most `count` of them.
    QByteArray KeyBytes(const QString& name, int from, int count) const;

    QByteArray m_localeName;
    mutable bool m_opened = false;
    mutable UCollator* m_collator = nullptr;
};

}  // namespace quillon
