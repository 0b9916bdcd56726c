// The Qt window at the screen's logical DPI, whatever it is. CTest runs these with the other Qt
// tests at 96 DPI, and again with Qt's own scaling off and the fonts at 144, 168 and 192 DPI
// (vc_qt_tests_144dpi and its like): there the pictures must be scaled as the twips are, to
// match the labels, as on Windows at 150 %, 175 % and 200 %.
#include "platform/qt/QtFormHost.h"
#include "tests/support/PictureChecks.h"
#include "window/frmVctoolDesign.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace vc {
namespace {

struct Clicks final : FormEvents {
    std::vector<ControlId> clicked;
    void Form_Load() override {}
    void Click(ControlId control) override { clicked.push_back(control); }
    void MouseDown(ControlId, int, int, float, float) override {}
    void Timer(TimerId) override {}
};

// A QImage as the picture checks read it.
struct Pixels {
    QImage image;
    std::uint32_t rgb(int x, int y) const {
        return image.valid(x, y) ? static_cast<std::uint32_t>(image.pixel(x, y) & 0xFFFFFF) : 0u;
    }
};

PixelBox pixelBox(const QRect& r) {
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

class ScaledWindow : public testing::Test {
protected:
    void SetUp() override {
        // The run at another DPI names it: one that fell back to 96 DPI would prove nothing.
        if (const QByteArray want = qgetenv("VC_EXPECT_DPI"); !want.isEmpty()) {
            ASSERT_EQ(dpi(), want.toInt()) << "the screen's logical DPI";
        }
        host.open(events);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.form()));
    }

    static int dpi() { return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX()); }
    // Window pixels to a 96 DPI picture's pixels.
    double scale() const { return 15.0 / host.twipsPerPixelX(); }
    QRect box(ControlId id) const { return host.control(id)->geometry(); }
    // What the window shows with no caption drawn: the pictures, lines and logo.
    Pixels bare() {
        for (const ControlId id : {lblts, Label2, lblStatus, lblStart, lblStop, lblRestart})
            host.setCaption(id, u"");
        return Pixels{host.form()->grab().toImage()};
    }

    QtFormHost host{frmVctoolDesign()};
    Clicks events;
};

// The window's size and two boxes at the DPIs CTest runs this at, worked out by hand as Windows
// scales a layout (twips x DPI / 1440, to the nearest pixel): the same figures the Windows
// build's window has.
TEST_F(ScaledWindow, SizeAndBoxesAreThoseOfWindowsAtTheDpi) {
    const struct {
        int dpi;
        QSize size;
        QRect close, start;
    } table[] = {
        {96, {249, 301}, {235, 14, 11, 12}, {14, 275, 54, 13}},
        {144, {374, 452}, {353, 21, 16, 18}, {21, 413, 81, 19}},
        {168, {436, 527}, {411, 25, 20, 21}, {25, 481, 94, 23}},
        {192, {498, 602}, {470, 28, 22, 24}, {28, 550, 108, 26}},
    };
    const auto row = std::find_if(std::begin(table), std::end(table),
                                  [](const auto& r) { return r.dpi == dpi(); });
    ASSERT_NE(row, std::end(table)) << "no figures for " << dpi() << " DPI";
    EXPECT_FLOAT_EQ(host.twipsPerPixelX(), 1440.0f / static_cast<float>(dpi()));
    EXPECT_EQ(host.form()->size(), row->size);
    EXPECT_EQ(box(lblClose), row->close);
    EXPECT_EQ(box(lblStart), row->start);
}

// The close label draws nothing: the close mark is the picture's, and must be drawn where the
// label takes the click.
TEST_F(ScaledWindow, TheCloseMarkIsDrawnWhereItTakesTheClick) {
    const Pixels designed{QImage(QStringLiteral(":/vc/window.gif"))};
    ASSERT_FALSE(designed.image.isNull());
    EXPECT_GE(test::likeScaled(bare(), designed, scale(), pixelBox(box(lblClose))), 0.75);

    const QPoint centre = box(lblClose).center();
    QTest::mousePress(host.form()->windowHandle(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(host.form()->windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(events.clicked, std::vector<ControlId>{lblClose});
}

TEST_F(ScaledWindow, TheCommandLabelsSitOnThePicturesButtons) {
    const Pixels shown = bare();
    const int limit = static_cast<int>(std::lround(8 * scale()));
    for (const ControlId id : {lblStart, lblStop, lblRestart})
        EXPECT_EQ(test::onItsButton(shown, pixelBox(box(id)), limit), "")
            << frmVctoolDesign().control(id)->name;
}

TEST_F(ScaledWindow, TheLogoFillsItsBox) {
    // The logo alone, on a transparent ground: its drawn extent against its box.
    QWidget* logo = host.control(Image1);
    ASSERT_NE(logo, nullptr);
    QImage alone(logo->size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    logo->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    int right = -1, bottom = -1;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            if (qAlpha(alone.pixel(x, y)) > 128) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(right + 1, logo->width() * 9 / 10);
    EXPECT_GE(bottom + 1, logo->height() * 9 / 10);
}

} // namespace
} // namespace vc
