// The pixels that Windows' CreateRoundRectRgn covers, one span per row, so that a window shaped
// here has the outline the Win32 build gets.
#pragma once

#include <vector>

namespace vc {

struct RowSpan {
    int y = 0;
    int left = 0;  // first covered pixel
    int right = 0; // one past the last covered pixel
};

// Like Windows, the region stops one pixel short of right and bottom, and an ellipse smaller than
// 2 pixels either way gives a plain rectangle. Empty when the box holds no pixel.
std::vector<RowSpan> roundRectRows(int left, int top, int right, int bottom, int ellipseWidth,
                                   int ellipseHeight);

} // namespace vc
