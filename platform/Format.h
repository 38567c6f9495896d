#pragma once

#include <QByteArray>
#include <cstdarg>

namespace quillon {

// printf-style formatting into a byte string of exactly the needed size.
QByteArray FormatBytesV(const char* format, va_list args);
QByteArray FormatBytes(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillon
