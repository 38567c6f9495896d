#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quillon {

// Event codes are small numbers or up to four ASCII letters packed big-endian,
// the first letter in the highest used byte: 'LST' is 0x4C5354.
using EventCode = quint32;

constexpr EventCode PackCode(const char* letters, int count) {
    EventCode code = 0;
    for (int i = 0; i < count && i < 4 && letters[i] != '\0'; ++i)
        code = (code << 8) | static_cast<unsigned char>(letters[i]);
    return code;
}

// EV("LST") == 0x4C5354
template <int N>
constexpr EventCode EV(const char (&letters)[N]) {
    return PackCode(letters, N - 1);
}

// A server line's command word: only its first three bytes count.
inline EventCode CommandCode(const QByteArray& word) {
    return PackCode(word.constData(), static_cast<int>(qMin<qsizetype>(word.size(), 3)));
}

}  // namespace quillon
