/*
 * Turns the font line and body of a received text MSG into a MessageRecord, and builds the
 * outgoing text and typing payloads. ReadTextMessage hands the X-MMS-IM-Format value to
 * ApplyFormat, which splits it into KEY=VALUE items and decodes each known key with the helpers
 * above it.
 */
#include "conv/MessageFormat.h"

#include "net/HeaderBlock.h"
#include "net/LineTokenizer.h"
#include "net/WireText.h"

namespace quillon {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

QString DecodeFontName(const QByteArray& value) {
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Needs both digit bytes: a '%' among the last two bytes is kept as it is. For
        // "Segoe%20UI", i=5 reads '2' and '0', giving 2*16+0 = 0x20, a space.
        if (value[i] == '%' && i + 2 < value.size()) {
            bytes +=
                static_cast<char>(HexDigitValue(value[i + 1]) * 16 + HexDigitValue(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return FromUtf8(bytes);
}

quint32 ParseColour(const QByteArray& value) {
    quint32 colour = 0;
    // For "ff0000" this gives 0xFF0000, blue in 0x00BBGGRR. Beyond eight digits the unsigned value
    // wraps modulo 2^32.
    for (char c : value)
        colour = colour * 16 + static_cast<quint32>(HexDigitValue(c));
    return colour;
}

void ApplyFormat(const QByteArray& format, MessageRecord& record) {
    LineTokenizer items(format);
    // The loop ends at the first empty token. A key that appears twice keeps its last value, and
    // unknown keys are skipped.
    for (QByteArray item = items.NextToken(" ;\r\n"); !item.isEmpty();
         item = items.NextToken(" ;\r\n")) {
        LineTokenizer pair(item);
        const QByteArray key = pair.NextToken("=");
        const QByteArray value = pair.Remainder();
        if (key == "FN")
            record.fontName = DecodeFontName(value);
        else if (key == "EF")
            record.effects = FromAnsi(value);
        else if (key == "CO")
            record.colour = ParseColour(value);
        else if (key == "CS")
            record.charset = static_cast<quint32>(LeadingInt(value));
        else if (key == "PF")
            record.pitchFamily = static_cast<quint32>(LeadingInt(value));
    }
}

MessageRecord ReadTextMessage(const HeaderBlock& headers, const QByteArray& body,
                              const QString& senderAccount, const QString& senderName) {
    MessageRecord record;
    record.senderAccount = senderAccount;
    record.senderName = senderName;
    // The format is applied first, so a font line without some key leaves that field at its
    // default.
    ApplyFormat(headers.Value("X-MMS-IM-Format"), record);
    record.text = FromUtf8(body);
    return record;
}

QByteArray TextPayload(const MessageRecord& message) {
    // The font name goes out as stored; on the sending side its spaces are already "%20". The text
    // follows the blank line as UTF-8.
    return FormatString(
               "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
               "X-MMS-IM-Format: FN=%s; EF=%s; CO=%x; CS=%x; PF=%x\r\n\r\n",
               ToUtf8(message.fontName).constData(), ToAnsi(message.effects).constData(),
               message.colour, message.charset, message.pitchFamily) +
           ToUtf8(message.text);
}

// A typing notice is headers only and has no body.
QByteArray TypingPayload(const QString& ownAccount) {
    return FormatString(
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: %s\r\n\r\n",
        ToAnsi(ownAccount).constData());
}

}  // namespace quillon
