#pragma once

#include <QByteArray>
#include <QString>

#include "conv/MessageRecord.h"

namespace quillon {

class HeaderBlock;

// The payloads a conversation exchanges inside MSG commands: text messages
// with their font line (X-MMS-IM-Format) and typing notices.

// The largest MSG payload a switchboard relays; a bigger one ends the
// connection there, so nothing larger is ever sent.
constexpr int kMaxMessagePayload = 1664;

// Value of one hex digit, 0 for anything that is not one.
int HexDigitValue(char c);

// FN: "%XX" with two bytes behind the '%' becomes that byte; the result is UTF-8.
QString DecodeFontName(const QByteArray& value);

// CO: hex digits accumulated without any range check, as peers write them.
quint32 ParseColour(const QByteArray& value);

// Fills the font fields of `record` from an X-MMS-IM-Format value.
void ApplyFormat(const QByteArray& format, MessageRecord& record);

// A received text message: the sender comes from the MSG command line.
MessageRecord ReadTextMessage(const HeaderBlock& headers, const QByteArray& body,
                              const QString& senderAccount, const QString& senderName);

// The payload of a text message and of a typing notice.
QByteArray TextPayload(const MessageRecord& message);
QByteArray TypingPayload(const QString& ownAccount);

}  // namespace quillon
