/*
 * Turns a stored message's font, colour and effect letters into an attribute string that
 * AttributeString::Apply can read, with a fixed left margin.
 */
#include "markup/MessageAttributes.h"

#include "markup/AttributeString.h"

namespace quillon {

namespace {

// The letter is matched with case: "BI" sets bold and italic, but "bi" sets neither.
int Flag(const QString& effects, char letter) {
    return effects.contains(QLatin1Char(letter)) ? 1 : 0;
}

}  // namespace

QString MessageTextAttributes(const MessageRecord& message) {
    return QStringLiteral(
               "leftmargin=200 font=%1 color=%2 bold=%3 underline=%4 strike=%5 italic=%6")
        .arg(AttributeString::EscapeValue(message.fontName))
        .arg(message.colour)
        .arg(Flag(message.effects, 'B'))
        .arg(Flag(message.effects, 'U'))
        .arg(Flag(message.effects, 'S'))
        .arg(Flag(message.effects, 'I'));
}

}  // namespace quillon
