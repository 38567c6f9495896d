/*
 * Scrambling turns the text's UTF-8 bytes into XORed bytes and then into Base64; unscrambling
 * decodes the Base64 and XORs with the same key again, which restores the bytes because XOR undoes
 * itself. The one-argument forms take their key from FirstAdapterAddress.
 */
#include "settings/PasswordScramble.h"

#include "platform/HardwareAddress.h"

namespace quillon {

namespace {

// Both are negative, so they can never be mistaken for a sextet in 0..63.
constexpr int kInvalid = -1;
constexpr int kPad = -2;

int SextetOf(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    if (u == '=')
        return kPad;
    return kInvalid;
}

QByteArray XorWithKey(QByteArray bytes, const QByteArray& key) {
    // An empty key returns the bytes unchanged, which also keeps the modulo below from dividing by
    // zero.
    if (key.isEmpty())
        return bytes;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

}  // namespace

QByteArray EncodeBase64(const QByteArray& bytes) {
    // Qt's default is exactly the form we store: standard alphabet, padded,
    // one line.
    return bytes.toBase64();
}

QByteArray DecodeBase64(const QString& text) {
    QString chars;
    chars.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char(' '))
            chars += c;
    }

    QByteArray out;
    out.reserve(chars.size() / 4 * 3);
    // Any trailing group of one to three characters is dropped without error.
    for (qsizetype at = 0; chars.size() - at >= 4; at += 4) {
        int sextets[4];
        int length = 3;
        for (int j = 0; j < 4; ++j) {
            sextets[j] = SextetOf(chars[at + j]);
            if (sextets[j] == kInvalid || (sextets[j] == kPad && j < 2))
                return {};
            // A "=" counts as zero bits and takes one byte off the group. For example, "QQ=="
            // gives sextets 16,16,0,0 and appends the single byte "A".
            if (sextets[j] == kPad) {
                sextets[j] = 0;
                --length;
            }
        }
        // Four sextets make 24 bits. For example, "QUJD" gives 16,20,9,3, which is 0x414243 and
        // decodes to "ABC".
        const quint32 group = (quint32(sextets[0]) << 18) | (quint32(sextets[1]) << 12) |
                              (quint32(sextets[2]) << 6) | quint32(sextets[3]);
        const char bytes[3] = {char(group >> 16), char(group >> 8), char(group)};
        out.append(bytes, length);
    }
    return out;
}

QString ScramblePassword(const QString& text, const QByteArray& key) {
    return QString::fromLatin1(EncodeBase64(XorWithKey(text.toUtf8(), key)));
}

QString UnscramblePassword(const QString& stored, const QByteArray& key) {
    return QString::fromUtf8(XorWithKey(DecodeBase64(stored), key));
}

QString ScramblePassword(const QString& text) {
    return ScramblePassword(text, FirstAdapterAddress());
}

QString UnscramblePassword(const QString& stored) {
    return UnscramblePassword(stored, FirstAdapterAddress());
}

}  // namespace quillon
