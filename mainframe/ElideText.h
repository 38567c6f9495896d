#pragma once

#include <QFontMetrics>
#include <QString>

namespace quillon {

// `text` as it fits in `width` pixels: whole, or cut and ended with "..."
// (three dots, as the program writes it everywhere).
QString ElideWithDots(const QFontMetrics& metrics, const QString& text, int width);

}  // namespace quillon
