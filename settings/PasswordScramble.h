#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

// The remembered sign-in ("LOGIN" / "LOGIN_PWD") is kept scrambled: its UTF-8
// bytes XORed with a 6-byte machine key (byte i with key[i % 6]) and written
// as Base64. This ties the value to the machine, nothing more: it is no
// encryption, and on another machine the text decodes to something else.
QString ScramblePassword(const QString& text, const QByteArray& key);
QString UnscramblePassword(const QString& stored, const QByteArray& key);

// The same with this machine's key, the first network adapter's address.
QString ScramblePassword(const QString& text);
QString UnscramblePassword(const QString& stored);

// Standard-alphabet Base64 with "=" padding and no line breaks.
QByteArray EncodeBase64(const QByteArray& bytes);

// Decodes the stored form: CR, LF and space are skipped; decoding stops when
// fewer than four characters remain; each group of four gives three bytes,
// less one for each "=" in its third or fourth place. Any other character
// outside the alphabet (or "=" in a group's first two places) makes the text
// undecodable and gives an empty result.
QByteArray DecodeBase64(const QString& text);

}  // namespace quillon
