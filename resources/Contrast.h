#pragma once

#include <QColor>

class QPalette;

namespace quillon {

// Relative luminance (0 black to 1 white) and the contrast ratio of two
// colours (1 to 21), as accessibility guidelines for text define them.
double Luminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast text needs to be read with ease.
constexpr double kReadableContrast = 4.5;

// `preferred` when it stands out from `background` by at least `minimum`;
// else the same hue made lighter or darker, away from the background, until it
// does with a little room to spare (so a red message stays red on a dark
// window); black or white when even that is not enough.
QColor ReadableOn(const QColor& background, const QColor& preferred,
                  double minimum = kReadableContrast);

// Whether a palette draws light text on dark windows.
bool IsDarkPalette(const QPalette& palette);

}  // namespace quillon
