/*
 * Formats printf-style into a QByteArray: a first pass writes into a 1024-byte stack buffer, and
 * only output that does not fit is formatted a second time into an exactly sized array.
 */
#include "platform/Format.h"

#include <cstdio>

namespace quillon {

QByteArray FormatBytesV(const char* format, va_list args) {
    char small[1024];
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int n = vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return {};
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        return QByteArray(small, n);
    }
    QByteArray out(n, Qt::Uninitialized);
    vsnprintf(out.data(), static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    return out;
}

QByteArray FormatBytes(const char* format, ...) {
    va_list args;
    va_start(args, format);
    QByteArray out = FormatBytesV(format, args);
    va_end(args);
    return out;
}

}  // namespace quillon
