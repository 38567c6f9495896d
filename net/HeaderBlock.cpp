#include "net/HeaderBlock.h"

#include "net/LineTokenizer.h"

namespace quillon {

HeaderBlock::HeaderBlock(const QByteArray& block) {
    // One field per line (ended by CR or LF): the name ends at the first colon
    // or space, the value runs to the end of that line. An empty value stays
    // empty rather than taking the next line for its own.
    qsizetype at = 0;
    while (at < block.size()) {
        qsizetype end = at;
        while (end < block.size() && block[end] != '\r' && block[end] != '\n')
            ++end;
        LineTokenizer line(block.mid(at, end - at));
        at = end + 1;
        const QByteArray name = line.NextToken(": ");
        if (!name.isEmpty())
            m_values.insert(name.toLower(), line.Remainder());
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
