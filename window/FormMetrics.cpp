// The design's pixels at a DPI, as Windows scales a layout.
#include "window/FormMetrics.h"

#include <cstdint>
#include <limits>

namespace vc {

// The product is formed in 64 bits and the magnitude rounded before the sign is restored, so
// halves go away from zero: mulDiv(-3, 1, 2) gives -2. A result outside int gives 0, as does a
// zero denominator.
int mulDiv(int value, int numerator, int denominator) {
    if (denominator == 0)
        return 0;
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t a = product < 0 ? -product : product;
    const std::int64_t b = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    // Adding half the divisor before the truncating division rounds to nearest: 1500 twips at 96
    // DPI gives (144000 + 720) / 1440 = 100.
    const std::int64_t rounded = (a + b / 2) / b;
    const std::int64_t result = negative ? -rounded : rounded;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(result);
}

FormMetrics::FormMetrics(const FormDesign& design, int dpi)
    : design_(&design), dpi_(dpi > 0 ? dpi : kDefaultDpi) {}

FormMetrics metricsAt(const FormDesign& design, int dpi) {
    return FormMetrics(design, dpi);
}

float FormMetrics::twipsPerPixel() const {
    // 1440 / 96 = 15, and 1440 / 192 = 7.5.
    return static_cast<float>(kTwipsPerInch) / static_cast<float>(dpi_);
}

int FormMetrics::pixels(int twips) const {
    return mulDiv(twips, dpi_, kTwipsPerInch);
}

float FormMetrics::twips(float pixels) const {
    return pixels * twipsPerPixel();
}

int FormMetrics::clientWidth() const {
    return pixels(design_->clientWidth);
}

int FormMetrics::clientHeight() const {
    return pixels(design_->clientHeight);
}

PixelBox FormMetrics::box(const ControlDesign& c) const {
    return PixelBox{pixels(c.left), pixels(c.top), pixels(c.left + c.width),
                    pixels(c.top + c.height)};
}

PixelLine FormMetrics::line(const ControlDesign& c) const {
    return PixelLine{pixels(c.x1), pixels(c.y1), pixels(c.x2), pixels(c.y2)};
}

int FormMetrics::fontHeight(const FontDesign& font) const {
    // Rounded half up: the height is positive.
    const double height = static_cast<double>(font.points) * dpi_ / 72.0 + 0.5;
    // A height below 1 or a non-finite one gives 1: 10 points at 96 DPI is 13.33 + 0.5, truncated
    // to 13.
    return height >= 1.0 && height < 1.0e6 ? static_cast<int>(height) : 1;
}

int FormMetrics::pictureLength(int designedPixels) const {
    // A 32 pixel picture drawn for 96 DPI is 48 pixels at 144.
    return mulDiv(designedPixels, dpi_,
                  design_->pictureDpi > 0 ? design_->pictureDpi : kDefaultDpi);
}

} // namespace vc
