// The design's pixels at each DPI, as every Windows program scales its layout: twips x DPI /
// 1440, to the nearest pixel, halves away from zero. The table is worked out by hand from the
// design's twips; both toolkits' windows are checked against the same figures.
#include "window/FormMetrics.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

namespace vc {

// These PrintTo overloads sit in namespace vc beside the types, so googletest finds them through
// argument-dependent lookup and prints failing boxes and lines as four numbers.
void PrintTo(const PixelBox& b, std::ostream* os) {
    *os << "{" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "}";
}

void PrintTo(const PixelLine& l, std::ostream* os) {
    *os << "{" << l.x1 << ", " << l.y1 << ", " << l.x2 << ", " << l.y2 << "}";
}

namespace {

// One DPI's expected figures, checked all together by GivesThePixelsEveryOtherProgramWould.
struct Row {
    int dpi;
    int width, height;         // the client area
    PixelBox close, start;     // two control boxes
    PixelLine line1;           // a line's ends
    // The figures equal point size × DPI / 72, rounded halves away from zero. For example, 8.25 ×
    // 120 / 72 = 13.75 gives 14, and 11.25 × 144 / 72 = 22.5 gives 23.
    int windowFont, titleFont; // 8.25 and 11.25 point character heights
    // This is the picture's length scaled from 96 DPI: at 120 DPI, 250 × 120 / 96 = 312.5 gives
    // 313, and at 168 DPI, 437.5 gives 438.
    int picture;               // the 250-pixel-wide background picture
    // This is 1440 / DPI, which is exact for every row except 168, hence EXPECT_FLOAT_EQ below.
    float twipsPerPixel;
};

// Makes each instance's failure name its DPI instead of dumping the whole struct.
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.dpi << " DPI";
}

class DesignAtDpi : public testing::TestWithParam<Row> {};

TEST_P(DesignAtDpi, GivesThePixelsEveryOtherProgramWould) {
    const Row& r = GetParam();
    const FormDesign& design = frmVctoolDesign();
    const FormMetrics m = metricsAt(design, r.dpi);
    // These asserts stop the test before the dereferences below could reach a missing control.
    ASSERT_NE(design.control(lblClose), nullptr);
    ASSERT_NE(design.control(lblStart), nullptr);
    ASSERT_NE(design.control(Line1), nullptr);
    // The client width is 3735 twips: 3735 × 96 / 1440 = 249. At 144 and 240 DPI it gives 373.5
    // and 622.5, which round away from zero to 374 and 623, the same cases MulDiv checks.
    EXPECT_EQ(m.clientWidth(), r.width);
    EXPECT_EQ(m.clientHeight(), r.height);
    EXPECT_EQ(m.box(*design.control(lblClose)), r.close);
    EXPECT_EQ(m.box(*design.control(lblStart)), r.start);
    EXPECT_EQ(m.line(*design.control(Line1)), r.line1);
    EXPECT_EQ(m.fontHeight(design.font), r.windowFont);
    EXPECT_EQ(m.fontHeight(*design.control(lblts)->font), r.titleFont);
    EXPECT_EQ(m.pictureLength(250), r.picture);
    // EXPECT_FLOAT_EQ allows a few units in the last place, which the inexact 1440 / 168 needs.
    EXPECT_FLOAT_EQ(m.twipsPerPixel(), r.twipsPerPixel);
}

// The lambda names each instance by its DPI, so the instances run as
// Dpis/DesignAtDpi.GivesThePixelsEveryOtherProgramWould/96 and so on.
INSTANTIATE_TEST_SUITE_P(Dpis, DesignAtDpi,
                         testing::Values(Row{96,
                                             249,
                                             301,
                                             {235, 14, 246, 26},
                                             {14, 275, 68, 288},
                                             {26, 156, 76, 156},
                                             11,
                                             15,
                                             250,
                                             15.0f},
                                         Row{120,
                                             311,
                                             376,
                                             {294, 18, 308, 33},
                                             {18, 344, 85, 360},
                                             {33, 195, 95, 195},
                                             14,
                                             19,
                                             313,
                                             12.0f},
                                         Row{144,
                                             374,
                                             452,
                                             {353, 21, 369, 39},
                                             {21, 413, 102, 432},
                                             {39, 234, 114, 234},
                                             17,
                                             23,
                                             375,
                                             10.0f},
                                         Row{168,
                                             436,
                                             527,
                                             {411, 25, 431, 46},
                                             {25, 481, 119, 504},
                                             {46, 273, 133, 273},
                                             19,
                                             26,
                                             438,
                                             1440.0f / 168.0f},
                                         Row{192,
                                             498,
                                             602,
                                             {470, 28, 492, 52},
                                             {28, 550, 136, 576},
                                             {52, 312, 152, 312},
                                             22,
                                             30,
                                             500,
                                             7.5f},
                                         Row{240,
                                             623,
                                             753,
                                             {588, 35, 615, 65},
                                             {35, 688, 170, 720},
                                             {65, 390, 190, 390},
                                             28,
                                             38,
                                             625,
                                             6.0f}),
                         [](const auto& param) { return std::to_string(param.param.dpi); });

TEST(FormMetrics, ANonsenseDpiIsTakenAsNinetySix) {
    // Zero and negative DPIs give the 96 DPI width of 249, not a zero or negative layout.
    for (const int dpi : {0, -96})
        EXPECT_EQ(metricsAt(frmVctoolDesign(), dpi).clientWidth(), 249) << dpi;
}

// Negative halves also round away from zero: -373.5 gives -374 whichever factor carries the sign.
// Thirds round to the nearest value: 1/3 gives 0 and 2/3 gives 1. In the 2000000000 × 3 / 4 case,
// the product 6000000000 overflows an int but the quotient 1500000000 fits, so the product must be
// kept in 64 bits.
TEST(MulDiv, RoundsToTheNearestHalvesAwayFromZero) {
    const struct {
        int value, numerator, denominator, result;
    } cases[] = {
        {3735, 144, 1440, 374}, // 373.5
        {3735, 240, 1440, 623}, // 622.5
        {-3735, 144, 1440, -374},
        {3735, -144, 1440, -374},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {7, 0, 3, 0},
        {7, 3, 0, 0},                   // no denominator: nothing
        {2000000000, 2000000000, 1, 0}, // beyond an int: nothing
        {2000000000, 3, 4, 1500000000}, // exact in 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(mulDiv(c.value, c.numerator, c.denominator), c.result)
            << c.value << " x " << c.numerator << " / " << c.denominator;
}

} // namespace
} // namespace vc
