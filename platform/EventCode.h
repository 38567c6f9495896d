#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

// What CommandCode gives for a word that is not a command; no event has it.
constexpr EventCode kNotACommand = 0;

// The program's own events whose codes are three letters, so that a server
// line can never pose as one of them. A new three-letter code of our own
// belongs here too.
constexpr EventCode kOwnThreeLetterCodes[] = {EV("LOG"), EV("CLS")};

// A server line's command word as its event code. Commands are exactly three
// upper-case letters ("USR") and error numbers exactly three digits ("911");
// anything else (shorter, longer, lower case, control bytes) would pack into
// numbers the program uses for its own events (101, 113, 400 ...), so it gives
// kNotACommand and the session drops the line.
constexpr EventCode CommandCode(QByteArrayView word) {
    if (word.size() != 3)
        return kNotACommand;
    for (const char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return kNotACommand;
    }
    const EventCode code = PackCode(word.data(), 3);
    for (const EventCode own : kOwnThreeLetterCodes) {
        if (code == own)
            return kNotACommand;
    }
    return code;
}

}  // namespace quillon
