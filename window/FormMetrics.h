// Every pixel figure of a window's design at a DPI: the client size, each control's box, each
// line's ends, the fonts' heights, the pictures' scale and the twips per pixel. Both toolkits
// draw with these figures and compute none of their own, so the window is the same on both.
#pragma once

#include "platform/FormDesign.h"

namespace vc {

inline constexpr int kTwipsPerInch = 1440;
// Windows' own DPI at 100 %: the one a toolkit uses when it cannot tell.
inline constexpr int kDefaultDpi = 96;

struct PixelLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const PixelLine&) const = default;
};

// Twips scale as every Windows program scales its layout: value x DPI / 1440, rounded to the
// nearest pixel (halves away from zero), as MulDiv does. At 200 % the window is exactly twice
// its 100 % size; rounding the twips per pixel to a whole number first would make it smaller.
class FormMetrics {
public:
    FormMetrics(const FormDesign& design, int dpi);

    int dpi() const { return dpi_; }
    // What the window's logic reads, as a float: 15 at 96 DPI, 7.5 at 192.
    float twipsPerPixel() const;
    int pixels(int twips) const;
    // Pixels back to twips, for the mouse positions the window's logic is given.
    float twips(float pixels) const;

    int clientWidth() const;
    int clientHeight() const;
    // A label's or image's box: its edges scaled, so that boxes that meet in twips meet in
    // pixels. An auto-size label is fitted to its caption by the toolkit, from this left and top.
    PixelBox box(const ControlDesign& control) const;
    // Both ends of a line; both are drawn.
    PixelLine line(const ControlDesign& control) const;
    // A font's character height in pixels (its em, without the internal leading).
    int fontHeight(const FontDesign& font) const;
    // A length of a picture drawn for the design's picture DPI, at this DPI.
    int pictureLength(int designedPixels) const;

private:
    const FormDesign* design_;
    int dpi_;
};

// The metrics of a design at a DPI; a DPI of 0 or less is taken as 96.
FormMetrics metricsAt(const FormDesign& design, int dpi);

// value x numerator / denominator, rounded to the nearest whole number, halves away from zero;
// 0 for a denominator of 0. The arithmetic of Windows' MulDiv.
int mulDiv(int value, int numerator, int denominator);

} // namespace vc
