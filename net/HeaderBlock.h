#pragma once

#include <QByteArray>
#include <QHash>

namespace quillon {

// The MIME-style header block of a payload: "Name: value" lines. A later line
// with the same name replaces the earlier value; names are looked up without
// regard to case, and a missing name reads as empty.
class HeaderBlock {
  public:
    explicit HeaderBlock(const QByteArray& block);

    // Splits a payload at its first blank line (CR LF CR LF) into header block
    // and body; without one, all of it is the header block.
    static void Split(const QByteArray& payload, QByteArray& headers, QByteArray& body);

    QByteArray Value(const QByteArray& name) const { return m_values.value(name.toLower()); }
    bool Contains(const QByteArray& name) const { return m_values.contains(name.toLower()); }

  private:
    QHash<QByteArray, QByteArray> m_values;
};

}  // namespace quillon
