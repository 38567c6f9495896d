#include "resources/Contrast.h"

#include <QPalette>
#include <cmath>

namespace quillon {

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

}  // namespace

double Luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& preferred, double minimum) {
    if (ContrastRatio(background, preferred) >= minimum)
        return preferred;
    // Towards white on a dark background, towards black on a light one; the
    // side with more room wins when the two are close.
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const bool lighten = ContrastRatio(background, white) >= ContrastRatio(background, black);
    const QColor end = lighten ? white : black;
    // Some room above the minimum: the thin strokes of antialiased text never
    // quite reach their full colour.
    const double wanted = std::min(minimum * 1.15, ContrastRatio(background, end));
    if (wanted < minimum)
        return end;
    // Contrast grows steadily along the mix: find the smallest step that passes.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 20; ++i) {
        const double mid = (low + high) / 2;
        if (ContrastRatio(background, Mix(preferred, end, mid)) >= wanted)
            high = mid;
        else
            low = mid;
    }
    return Mix(preferred, end, high);
}

bool IsDarkPalette(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Window)) <
           Luminance(palette.color(QPalette::WindowText));
}

}  // namespace quillon
