// The pixel rows of a Windows round-rectangle region, for the Qt window's mask.
#include "platform/qt/RoundRectRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vc {

namespace {

// How far row k (counted from the nearer horizontal edge) is cut in at each side by a corner
// ellipse of the given size. Sampling the ellipse at the row's centre, with radii half a pixel
// larger than the box, gives the same spans as gdi32 for the window's 26 x 26 corners.
int cornerInset(int k, int ellipseWidth, int ellipseHeight) {
    const double a = ellipseWidth / 2.0 + 0.5;
    const double b = ellipseHeight / 2.0 + 0.5;
    const double dy = (b - (k + 0.5)) / b;
    if (dy <= 0.0)
        return 0;
    const double x = a - a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    return std::max(0, static_cast<int>(std::floor(x + 0.5)));
}

} // namespace

std::vector<RowSpan> roundRectRows(int left, int top, int right, int bottom, int ellipseWidth,
                                   int ellipseHeight) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    --right;
    --bottom;
    std::vector<RowSpan> rows;
    if (right <= left || bottom <= top)
        return rows;

    ellipseWidth = std::min(right - left, std::abs(ellipseWidth));
    ellipseHeight = std::min(bottom - top, std::abs(ellipseHeight));
    const bool rounded = ellipseWidth >= 2 && ellipseHeight >= 2;
    const int cornerRows = rounded ? ellipseHeight / 2 : 0;
    const int maxInset = (right - left - 1) / 2;

    rows.reserve(static_cast<std::size_t>(bottom - top));
    for (int y = top; y < bottom; ++y) {
        const int k = std::min(y - top, bottom - 1 - y);
        const int inset =
            k < cornerRows ? std::min(maxInset, cornerInset(k, ellipseWidth, ellipseHeight)) : 0;
        rows.push_back(RowSpan{y, left + inset, right - inset});
    }
    return rows;
}

} // namespace vc
