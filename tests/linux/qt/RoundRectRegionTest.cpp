// The window's outline against the spans that gdi32 gives for the same calls (measured under
// Wine, whose region code follows Windows): row by row for the window's own 26 x 26 corners.
#include "platform/qt/RoundRectRegion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vc {
namespace {

// Inset at each side of the rows nearest the top (and, mirrored, the bottom) edge, from
// CreateRoundRectRgn(0, 0, w, h, 26, 26) + GetRegionData.
const std::vector<int> kGdiInsets26 = {10, 7, 6, 4, 3, 3, 2, 1, 1, 1, 0, 0, 0};

struct Case {
    int right, bottom;
    long gdiArea;
};

class RoundRect26 : public testing::TestWithParam<Case> {};

TEST_P(RoundRect26, MatchesGdiRowByRow) {
    const Case c = GetParam();
    const auto rows = roundRectRows(0, 0, c.right, c.bottom, 26, 26);
    // The right column and the bottom row stay outside, as on Windows.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.bottom - 1));
    long area = 0;
    for (const RowSpan& r : rows) {
        const int fromEdge = std::min(r.y, c.bottom - 2 - r.y);
        const int inset =
            fromEdge < static_cast<int>(kGdiInsets26.size()) ? kGdiInsets26[fromEdge] : 0;
        EXPECT_EQ(r.left, inset) << "row " << r.y;
        EXPECT_EQ(r.right, c.right - 1 - inset) << "row " << r.y;
        area += r.right - r.left;
    }
    EXPECT_EQ(area, c.gdiArea);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundRect26,
                         testing::Values(Case{249, 301, 74248}, Case{40, 30, 979}),
                         [](const testing::TestParamInfo<Case>& p) {
                             return std::to_string(p.param.right) + "x" +
                                    std::to_string(p.param.bottom);
                         });

TEST(RoundRectRegion, OtherEllipsesStayWithinAFewPixelsOfGdi) {
    // gdi32 covers 349 pixels for (0, 0, 20, 20, 7, 9).
    long area = 0;
    for (const RowSpan& r : roundRectRows(0, 0, 20, 20, 7, 9))
        area += r.right - r.left;
    EXPECT_LE(std::labs(area - 349), 8);
}

TEST(RoundRectRegion, DegenerateBoxes) {
    // Swapped corners are put in order; a tiny ellipse gives the plain rectangle; no pixel, no
    // rows.
    EXPECT_EQ(roundRectRows(249, 301, 0, 0, 26, 26).size(), 300u);
    for (const RowSpan& r : roundRectRows(0, 0, 10, 10, 1, 1)) {
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 9);
    }
    EXPECT_TRUE(roundRectRows(5, 5, 6, 6, 26, 26).empty());
    // A box narrower than its ellipse is cut no further than its middle.
    for (const RowSpan& r : roundRectRows(0, 0, 5, 40, 26, 26))
        EXPECT_LT(r.left, r.right);
}

} // namespace
} // namespace vc
