#include "net/HeaderBlock.h"

#include "net/LineTokenizer.h"

namespace quillon {

HeaderBlock::HeaderBlock(const QByteArray& block) {
    LineTokenizer rest(block);
    // The name ends at the first colon or space; the value runs to the end of
    // its line.
    while (!rest.AtEnd()) {
        const QByteArray remainder = rest.Remainder();
        if (remainder.count('\r') + remainder.count('\n') == remainder.size())
            break;
        const QByteArray name = rest.NextToken(": ");
        const QByteArray value = rest.NextToken("\r\n");
        if (!name.isEmpty())
            m_values.insert(name.toLower(), value);
    }
}

void HeaderBlock::Split(const QByteArray& payload, QByteArray& headers, QByteArray& body) {
    const qsizetype blank = payload.indexOf("\r\n\r\n");
    if (blank < 0) {
        headers = payload;
        body.clear();
        return;
    }
    headers = payload.left(blank);
    body = payload.mid(blank + 4);
}

}  // namespace quillon
