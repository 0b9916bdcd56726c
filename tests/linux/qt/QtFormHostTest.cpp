// The Qt toolkit rendering the window's design, offscreen: what it draws, where, in which font
// and colour, and how it turns the mouse, the timers and the message box into the window's events.
#include "platform/qt/QtFormHost.h"
#include "tests/linux/qt/EventWait.h"
#include "tests/support/PictureChecks.h"
#include "window/frmVctoolDesign.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vc {
namespace {

// Records each event the host raises as one line of text, so a test can compare the whole sequence
// at once. The optional hooks run after the line is logged, which lets a test act from inside an
// event, as the window's logic would.
struct Recorder final : FormEvents {
    std::vector<std::string> log;
    std::function<void()> onLoad;
    // Runs inside MouseDown while the press that caused it is still being delivered; the drag test
    // starts the move loop from here.
    std::function<void(ControlId, int, int, float, float)> onMouseDown;
    std::function<void(TimerId)> onTimer;

    void Form_Load() override {
        log.push_back("load");
        if (onLoad)
            onLoad();
    }
    void Click(ControlId control) override { log.push_back("click " + std::to_string(control)); }
    void MouseDown(ControlId control, int button, int shift, float x, float y) override {
        // Position arrives in twips as floats and is logged truncated to whole numbers, so a press
        // at pixel (244, 12) of a control reads "3660 180" at 15 twips per pixel.
        log.push_back("down " + std::to_string(control) + " " + std::to_string(button) + " " +
                      std::to_string(shift) + " " + std::to_string(static_cast<int>(x)) + " " +
                      std::to_string(static_cast<int>(y)));
        if (onMouseDown)
            onMouseDown(control, button, shift, x, y);
    }
    void Timer(TimerId timer) override {
        log.push_back("timer " + std::to_string(timer));
        if (onTimer)
            onTimer(timer);
    }
};

// Each test gets a fresh host built from the design, still hidden. Tests that check the window
// before it opens never call openWindow.
class QtFormHostTest : public testing::Test {
protected:
    void openWindow() {
        // open hands the recorder to the host; Form_Load reaches it before the window is shown, as
        // the load test checks.
        host.open(events);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.form()));
    }
    // Mouse input through the window, so that Qt routes it as it routes the user's.
    QPoint inWindow(ControlId id, QPoint local) { return widget(id)->mapTo(host.form(), local); }
    void press(ControlId id, QPoint local, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(host.form()->windowHandle(), button, modifiers, inWindow(id, local));
    }
    void release(ControlId id, QPoint local, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(host.form()->windowHandle(), button, modifiers, inWindow(id, local));
    }
    // Only a press followed by a release at the same point; whether that counts as a click is for
    // the host to decide.
    void click(ControlId id, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        press(id, local, button);
        release(id, local, button);
    }
    QWidget* widget(ControlId id) {
        QWidget* w = host.control(id);
        // Thrown, not returned: the test fails here instead of the program dying on the pointer.
        if (w == nullptr)
            throw std::runtime_error("no widget for control " + std::to_string(id));
        return w;
    }

    // Built from the design alone, with no window logic behind it; Recorder stands in for that
    // logic.
    QtFormHost host{frmVctoolDesign()};
    Recorder events;
};

// What a control draws itself, on a transparent ground (the window picture left out).
QImage drawnAlone(QWidget* w) {
    // The image is filled transparent first, so any pixel left at alpha zero was not drawn by the
    // control.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, so the widget's background is not painted and its ink stands
    // alone.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Converted from premultiplied so that pixel() gives plain colours for the comparisons.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The fully opaque pixels that a control draws.
std::vector<QColor> opaquePixels(QWidget* w) {
    const QImage image = drawnAlone(w);
    std::vector<QColor> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                out.push_back(QColor::fromRgb(image.pixel(x, y)));
    return out;
}

// The box around what a control draws.
QRect inkBox(QWidget* w) {
    const QImage image = drawnAlone(w);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(QtFormHostTest, WindowHasTheDesignedSizeAndLooks) {
    QWidget* form = host.form();
    // 249×301 pixels at 15 twips each give the 3735×4515 twips checked below.
    EXPECT_EQ(form->size(), QSize(249, 301));
    EXPECT_FLOAT_EQ(host.twipsPerPixelX(), 15.0f);
    EXPECT_FLOAT_EQ(host.twipsPerPixelY(), 15.0f);
    EXPECT_FLOAT_EQ(host.windowWidthTwips(), 3735.0f);
    EXPECT_FLOAT_EQ(host.windowHeightTwips(), 4515.0f);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Korrimat Status Tool"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(form->windowIcon().isNull());
    // The window is checked before openWindow, so nothing has shown it yet.
    EXPECT_FALSE(form->isVisible()) << "created hidden";

    // The background picture, unscaled at the top left; black where it does not reach.
    const QImage face = form->grab().toImage();
    const QImage picture(QStringLiteral(":/vc/window.gif"));
    // The picture is one pixel wider and one pixel shorter than the window, so row 300 lies below
    // it and must be black.
    ASSERT_EQ(picture.size(), QSize(250, 300));
    EXPECT_EQ(face.pixel(5, 150), picture.pixel(5, 150));
    EXPECT_EQ(face.pixel(240, 290), picture.pixel(240, 290));
    EXPECT_EQ(QColor(face.pixel(100, 300)), QColor(Qt::black));
}

TEST_F(QtFormHostTest, ControlsSitWhereTheDesignPutsThem) {
    struct Box {
        ControlId id;
        QRect pixels;
    };
    const Box boxes[] = {
        {imgTop, {4, 0, 247, 13}},       {lblClose, {235, 14, 11, 12}},
        {lblts, {81, 25, 166, 59}},      {Image1, {20, 27, 48, 48}},
        {lblStatus, {21, 167, 201, 16}}, {lblStart, {14, 275, 54, 13}},
        {lblStop, {92, 276, 54, 13}},    {lblRestart, {174, 276, 54, 13}},
    };
    // Geometry is relative to the window, in pixels.
    for (const Box& b : boxes)
        EXPECT_EQ(widget(b.id)->geometry(), b.pixels) << frmVctoolDesign().control(b.id)->name;
    // Label2 fits its box to its caption, from its designed left and top.
    EXPECT_EQ(widget(Label2)->pos(), QPoint(81, 149));
    // Its width must reach at least one pixel past the rightmost inked pixel, so no part of the
    // caption is cut off.
    EXPECT_GE(widget(Label2)->width(), inkBox(widget(Label2)).right() + 1);
}

// Each line from its first end point to its last, both drawn, one pixel high.
TEST_F(QtFormHostTest, LinesAreOnePixelWithBothEnds) {
    const QImage face = host.form()->grab().toImage();
    struct Pixels {
        const QImage& image;
        std::uint32_t rgb(int x, int y) const {
            // Alpha is masked off, and any point outside the image reads as 0, so a line end at
            // the window's edge is checked without reading past the picture.
            return image.valid(x, y) ? static_cast<std::uint32_t>(image.pixel(x, y) & 0xFFFFFF)
                                     : 0u;
        }
    };
    // linesAsDesigned reports each mismatching line; an empty report means all of them matched.
    EXPECT_EQ(test::linesAsDesigned(Pixels{face}, frmVctoolDesign()), "");
}

TEST_F(QtFormHostTest, FontsArePointsAtNinetySixDpi) {
    struct Font {
        ControlId id;
        int pixels;
        bool bold;
    };
    // Sizes are pixel sizes, each checked with the control's bold flag.
    for (const Font f : {Font{lblts, 15, true}, Font{lblStatus, 12, true}, Font{Label2, 11, true},
                         Font{lblStart, 11, true}, Font{lblClose, 11, false}}) {
        const QFont font = widget(f.id)->font();
        EXPECT_EQ(font.pixelSize(), f.pixels) << f.id;
        EXPECT_EQ(font.bold(), f.bold) << f.id;
        EXPECT_FALSE(font.italic());
    }
    // The family is checked only where that font file is installed; without it Qt substitutes
    // another.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        EXPECT_EQ(QFontInfo(widget(lblStatus)->font()).family(), QStringLiteral("Tahoma"));
    }
}

TEST_F(QtFormHostTest, ColoursFollowTheDesignAndTheProgram) {
    EXPECT_EQ(host.foreColor(lblStatus), rgb(0, 0, 192));
    EXPECT_EQ(host.foreColor(Label2), rgb(128, 128, 128));
    EXPECT_EQ(host.foreColor(lblStart), kBlack);
    // The title takes its colour from the application palette, so the expected value is built from
    // the palette in force rather than a fixed colour.
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    EXPECT_EQ(host.foreColor(lblts), rgb(static_cast<std::uint8_t>(buttonText.red()),
                                         static_cast<std::uint8_t>(buttonText.green()),
                                         static_cast<std::uint8_t>(buttonText.blue())));

    host.setForeColor(lblStart, kCommandGrey);
    EXPECT_EQ(host.foreColor(lblStart), kCommandGrey);
    // kCommandGrey reads back unchanged and reaches the palette as 120,120,120 in the active
    // WindowText role, the one a label draws its text in.
    EXPECT_EQ(widget(lblStart)->palette().color(QPalette::Active, QPalette::WindowText),
              QColor(120, 120, 120));
    // What is drawn: the enabled label in its colour.
    bool drawn = false;
    // Only drawing shows the colour reaches the screen; one exactly matching opaque pixel is
    // enough.
    for (const QColor& c : opaquePixels(widget(lblStart)))
        drawn = drawn || c == QColor(120, 120, 120);
    EXPECT_TRUE(drawn);
}

TEST_F(QtFormHostTest, DisabledLabelIsEngravedWhateverItsColour) {
    // Both colours are tried to show engraving does not depend on the label's own colour; each
    // round enables the label again for the next.
    for (const Color colour : {kBlack, kCommandGrey}) {
        host.setForeColor(lblStop, colour);
        host.setEnabled(lblStop, false);
        EXPECT_FALSE(host.enabled(lblStop));
        const auto pixels = opaquePixels(widget(lblStop));
        ASSERT_FALSE(pixels.empty());
        bool light = false, shadow = false;
        for (const QColor& c : pixels) {
            // No drawn pixel may keep the label's colour: the disabled label is drawn in white and
            // grey alone.
            EXPECT_NE(c, QColor(redOf(colour), greenOf(colour), blueOf(colour)));
            light = light || c == QColor(255, 255, 255);
            shadow = shadow || c == QColor(128, 128, 128);
        }
        // Both the white highlight and the grey shadow must appear.
        EXPECT_TRUE(light && shadow);
        host.setEnabled(lblStop, true);
        EXPECT_TRUE(host.enabled(lblStop));
    }
}

TEST_F(QtFormHostTest, AlignmentWrapAndAutoSize) {
    // Centred status text.
    host.setCaption(lblStatus, u"Running");
    const QRect ink = inkBox(widget(lblStatus));
    // Centred to within 2 pixels of the widget's middle, with the ink starting within 3 pixels of
    // the top.
    EXPECT_NEAR(ink.center().x(), widget(lblStatus)->width() / 2, 2);
    EXPECT_LE(ink.top(), 3);
    // Left-aligned title, wrapped inside a box that keeps its size.
    const QRect titleBox = widget(lblts)->geometry();
    EXPECT_LE(inkBox(widget(lblts)).left(), 1);
    // Ink height for the designed caption; the long caption must add more than 10 pixels of ink,
    // that is further lines, while the geometry stays put.
    const int designedLines = inkBox(widget(lblts)).height();
    host.setCaption(lblts,
                    u"A much longer title that cannot possibly fit on two lines of this box");
    EXPECT_EQ(widget(lblts)->geometry(), titleBox);
    EXPECT_GT(inkBox(widget(lblts)).height(), designedLines + 10);
    EXPECT_EQ(host.caption(lblts),
              u"A much longer title that cannot possibly fit on two lines of this box");
    // Label2 widens to the right on one line, keeping its left and top, and narrows again.
    const QRect heading = widget(Label2)->geometry();
    host.setCaption(Label2, u"Service Status of the voice chat server");
    EXPECT_EQ(widget(Label2)->pos(), heading.topLeft());
    // More than twice as wide at the same height, so it stays on one line; the short caption after
    // it must come out narrower than designed.
    EXPECT_GT(widget(Label2)->width(), heading.width() * 2);
    EXPECT_EQ(widget(Label2)->height(), heading.height());
    host.setCaption(Label2, u"Status");
    EXPECT_LT(widget(Label2)->width(), heading.width());
    // An empty status leaves the line blank.
    host.setCaption(lblStatus, u"");
    // With no caption, not one opaque pixel is drawn.
    EXPECT_TRUE(opaquePixels(widget(lblStatus)).empty());
}

// A poll that finds nothing changed sets every label to what it shows: nothing is repainted,
// so nothing goes to the display.
TEST_F(QtFormHostTest, SettingWhatALabelShowsAgainRepaintsNothing) {
    openWindow();
    // One filter counts paint events on the window and every control; returning false lets each
    // paint go on as usual.
    struct Paints final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } paints;
    host.form()->installEventFilter(&paints);
    for (const ControlDesign& c : frmVctoolDesign().controls)
        if (QWidget* w = host.control(c.id))
            w->installEventFilter(&paints);
    // The wait lets the paints from showing the window finish before the count starts from zero.
    QTest::qWait(50);
    paints.count = 0;

    for (const ControlId id : {lblStatus, lblStart, lblStop, lblRestart}) {
        // Each value is set to exactly what it already is.
        host.setCaption(id, host.caption(id));
        host.setToolTip(id, host.toolTip(id));
        host.setForeColor(id, host.foreColor(id));
        host.setEnabled(id, host.enabled(id));
    }
    QTest::qWait(50);
    EXPECT_EQ(paints.count, 0);
    host.setCaption(lblStatus, u"Running");
    QTest::qWait(50);
    // A real change after the same wait must be painted, so a zero above cannot come from paints
    // never arriving.
    EXPECT_GT(paints.count, 0) << "a new caption is drawn";
}

TEST_F(QtFormHostTest, ToolTipsShowOnAnInactiveWindow) {
    openWindow();
    // WA_AlwaysShowToolTips lets Qt show tooltips on a window that is not active, which the
    // offscreen window may never be.
    EXPECT_TRUE(host.form()->testAttribute(Qt::WA_AlwaysShowToolTips));
    // Asked of the window, where the pointer is: over the close mark, its tooltip.
    const QPoint at = inWindow(lblClose, QPoint(5, 5));
    // Sent to the window with the point in window and screen coordinates, as Qt sends it, so the
    // host has to find the control under the point.
    QHelpEvent help(QEvent::ToolTip, at, host.form()->mapToGlobal(at));
    QApplication::sendEvent(host.form(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Close"));
    QToolTip::hideText();
    // Over the title, which has none: none.
    const QPoint title = inWindow(lblts, QPoint(40, 30));
    QHelpEvent none(QEvent::ToolTip, title, host.form()->mapToGlobal(title));
    QApplication::sendEvent(host.form(), &none);
    // An unaccepted help event means no tooltip was offered.
    EXPECT_FALSE(none.isAccepted()) << "no tooltip over the title";
}

// The design's pointer over an enabled label that asks for it, Qt's own elsewhere: moved over
// each control through the window, as the user's mouse is.
TEST_F(QtFormHostTest, CustomPointerOverTheEnabledClickableLabels) {
    openWindow();
    host.setEnabled(lblStop, false);
    // Moves the mouse to the control's centre and reads the cursor from the window rather than
    // from the control.
    const auto pointerAt = [&](ControlId id) {
        const QWidget* w = widget(id);
        QTest::mouseMove(host.form()->windowHandle(), inWindow(id, w->rect().center()));
        return host.form()->cursor();
    };
    for (const ControlDesign& c : frmVctoolDesign().controls) {
        if (c.kind == ControlKind::Line)
            continue;
        const QCursor shown = pointerAt(c.id);
        // lblStop was disabled above, so even though it asks for the design's pointer it must show
        // the arrow.
        if (c.customPointer && c.id != lblStop) {
            EXPECT_EQ(shown.shape(), Qt::BitmapCursor) << c.name;
            EXPECT_EQ(shown.hotSpot(), QPoint(16, 16)) << c.name;
            // A 32×32 bitmap with its hot spot at the centre.
            EXPECT_EQ(shown.pixmap().size(), QSize(32, 32)) << c.name;
        } else {
            EXPECT_EQ(shown.shape(), Qt::ArrowCursor)
                << c.name << (c.customPointer ? " (disabled)" : "");
        }
    }
    // Enabled under the pointer: the design's pointer at once.
    pointerAt(lblStop);
    host.setEnabled(lblStop, true);
    // Enabling lblStop with the pointer already over it, then one small move within it, must give
    // the bitmap cursor.
    QTest::mouseMove(host.form()->windowHandle(), inWindow(lblStop, QPoint(3, 3)));
    EXPECT_EQ(host.form()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(QtFormHostTest, ClickIsAPressAndReleaseOnTheSameEnabledLabel) {
    openWindow();
    host.setEnabled(lblStop, false);
    // Expected log lines, built the way Recorder writes them.
    const std::string start = "click " + std::to_string(lblStart);
    const std::string close = "click " + std::to_string(lblClose);
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // (27, 6) lies inside every 54×13 command label, so one point serves all of them.
    const QPoint mid(27, 6);
    const Case cases[] = {
        {"enabled label", [&] { click(lblStart, mid); }, {start}},
        {"close mark anywhere in its box", [&] { click(lblClose, QPoint(10, 11)); }, {close}},
        {"disabled label", [&] { click(lblStop, mid); }, {}},
        {"right button", [&] { click(lblStart, mid, Qt::RightButton); }, {}},
        {"label without a handler", [&] { click(lblts, QPoint(5, 5)); }, {}},
        {"released over another label",
         [&] {
             press(lblStart, mid);
             // Released over a different label: neither label is clicked.
             release(lblRestart, mid);
         },
         {}},
        {"pressed elsewhere, released on the label",
         [&] {
             press(lblts, QPoint(5, 5));
             release(lblStart, mid);
         },
         {}},
        {"another label greyed out between press and release",
         [&] {
             press(lblStart, mid);
             // Disabling a different label mid-press does not cancel the click on lblStart.
             host.setEnabled(lblRestart, false);
             release(lblStart, mid);
             host.setEnabled(lblRestart, true);
         },
         {start}},
        {"the label itself greyed out between press and release",
         [&] {
             press(lblStart, mid);
             // Greying the pressed label before release cancels its click; it is enabled again for
             // the later cases.
             host.setEnabled(lblStart, false);
             release(lblStart, mid);
             host.setEnabled(lblStart, true);
         },
         {}},
        {"pressed and released on the label after a move away and back",
         [&] {
             press(lblRestart, mid);
             // Leaving and coming back before release still clicks, even though the release point
             // differs from the press point.
             QTest::mouseMove(host.form()->windowHandle(), inWindow(lblStop, mid));
             release(lblRestart, QPoint(3, 3));
         },
         {"click " + std::to_string(lblRestart)}},
    };
    for (const Case& c : cases) {
        // Cleared per case, so each expectation covers only that case's events.
        events.log.clear();
        c.act();
        EXPECT_EQ(events.log, c.expected) << c.what;
    }
}

TEST_F(QtFormHostTest, ImageDeliversEveryPressOverItsWholeBox) {
    openWindow();
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QPoint at;
        std::string expected;
    };
    const std::string top = "down " + std::to_string(imgTop) + " ";
    // Buttons log as 1, 2 and 4 for left, right and middle, modifiers as 0, 1 for Shift and 6 for
    // Control with Alt, and the point in twips from imgTop's corner, so (100, 5) gives 1500 75.
    const Case cases[] = {
        {Qt::LeftButton, {}, {0, 0}, top + "1 0 0 0"},
        {Qt::RightButton, Qt::ShiftModifier, {244, 12}, top + "2 1 3660 180"},
        {Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier, {100, 5}, top + "4 6 1500 75"},
    };
    for (const Case& c : cases) {
        events.log.clear();
        press(imgTop, c.at, c.button, c.modifiers);
        // The release must add nothing: one press, one "down" line.
        release(imgTop, c.at, c.button, c.modifiers);
        EXPECT_EQ(events.log, std::vector<std::string>{c.expected});
    }
    // The logo and the picture elsewhere have no handler.
    events.log.clear();
    click(Image1, QPoint(20, 20));
    // A click on the window picture itself, away from every control.
    QTest::mouseClick(host.form()->windowHandle(), Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_TRUE(events.log.empty());
}

TEST_F(QtFormHostTest, LoadComesWithTimersRunningBeforeTheWindowShows) {
    // Each flag starts at the opposite of its expected value, so the checks fail if onLoad never
    // runs.
    bool visibleAtLoad = true;
    bool pollAtLoad = false, watchdogAtLoad = true;
    events.onLoad = [&] {
        visibleAtLoad = host.form()->isVisible();
        pollAtLoad = host.timerEnabled(tmrcheck);
        watchdogAtLoad = host.timerEnabled(Tmr_error);
    };
    openWindow();
    // Load comes once, and no tick had reached the recorder by the time the window was exposed.
    EXPECT_EQ(events.log, std::vector<std::string>{"load"});
    EXPECT_FALSE(visibleAtLoad);
    EXPECT_TRUE(pollAtLoad);
    EXPECT_FALSE(watchdogAtLoad);
    EXPECT_TRUE(host.form()->isVisible());
    // The poll runs every 800 ms on a precise timer and the watchdog every 8000 ms.
    EXPECT_EQ(host.timer(tmrcheck)->interval(), 800);
    EXPECT_EQ(host.timer(Tmr_error)->interval(), 8000);
    EXPECT_EQ(host.timer(tmrcheck)->timerType(), Qt::PreciseTimer);
}

TEST_F(QtFormHostTest, SwitchingOnARunningTimerKeepsItsPeriod) {
    QTimer* watchdog = host.timer(Tmr_error);
    // The first switch-on starts the watchdog; the second, 300 ms later, must not restart it, so
    // at most 7700 ms remain.
    host.setTimerEnabled(Tmr_error, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.setTimerEnabled(Tmr_error, true);
    EXPECT_TRUE(host.timerEnabled(Tmr_error));
    EXPECT_LE(watchdog->remainingTime(), 8000 - 300);

    // Off, then on: a full period again.
    host.setTimerEnabled(Tmr_error, false);
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    host.setTimerEnabled(Tmr_error, true);
    // Off then on restarts it, leaving more than 7700 ms.
    EXPECT_GT(watchdog->remainingTime(), 8000 - 300);
}

TEST_F(QtFormHostTest, TicksArriveAsTimerEventsAndStopWhenSwitchedOff) {
    // Shortened before opening, so ticks come every 10 ms once load has started the timer.
    host.timer(tmrcheck)->setInterval(10);
    openWindow();
    const std::string tick = "timer " + std::to_string(tmrcheck);
    auto ticks = [&] { return std::count(events.log.begin(), events.log.end(), tick); };
    ASSERT_TRUE(test::waitUntil([&] { return ticks() >= 2; }));
    host.setTimerEnabled(tmrcheck, false);
    // Count at switch-off; 60 ms, six periods, must add none.
    const auto seen = ticks();
    QTest::qWait(60);
    EXPECT_EQ(ticks(), seen);
}

TEST_F(QtFormHostTest, WaitingForEventsRestsInsteadOfSpinning) {
    bool fired = false;
    // The loop waits in waitForEvents until the 50 ms shot fires, giving up after 5 seconds.
    QTimer::singleShot(50, [&] { fired = true; });
    int passes = 0;
    QElapsedTimer clock;
    clock.start();
    while (!fired && clock.elapsed() < 5000) {
        host.waitForEvents();
        ++passes;
    }
    EXPECT_TRUE(fired);
    EXPECT_LT(passes, 20) << "a spinning wait makes thousands of passes in 50 ms";

    // doEvents runs what is pending and returns.
    bool posted = false;
    // A queued call on qApp stays pending until events are processed; doEvents must run it before
    // returning.
    QMetaObject::invokeMethod(
        qApp, [&] { posted = true; }, Qt::QueuedConnection);
    host.doEvents();
    EXPECT_TRUE(posted);
}

// Closed from outside (window manager, logoff) while a command waits for the service: the
// process ends with its window instead of waiting on, invisible, perhaps for ever.
TEST_F(QtFormHostTest, ClosingTheWindowWhileAHandlerWaitsEndsTheProcess) {
    // Threadsafe style runs the death test in a newly started process, so the child sets up Qt and
    // the host again before the block runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child closes its window 20 ms after opening it and keeps waiting; exit code 0 means the
    // close ended the process, while reaching std::exit(3) fails the test.
    EXPECT_EXIT(
        {
            openWindow();
            QTimer::singleShot(20, host.form(), [this] { host.form()->close(); });
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 5000)
                host.waitForEvents();
            std::exit(3); // the waiting handler went on
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(QtFormHostTest, MessageBoxHasOkAloneAndTheApplicationsTitleByDefault) {
    openWindow();
    struct Case {
        std::optional<std::u16string> title;
        QString shown;
    };
    for (const Case& c : {Case{std::nullopt, QStringLiteral("Korrimat Status Tool")},
                          Case{u"Parlavo", QStringLiteral("Parlavo")}}) {
        QString title, text;
        int buttons = 0;
        QTimer closer;
        // messageBox blocks in the box's own loop, so this timer looks for the box every 10 ms,
        // stops at the first one found and records what it shows before closing it.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            closer.stop();
            title = box->windowTitle();
            text = box->text();
            buttons = static_cast<int>(box->buttons().size());
            // A box without OK fails the count above; close it all the same.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->done(0);
        });
        closer.start(10);
        // Returns once the closer has dismissed the box; with no title given, the box takes the
        // window's title.
        host.messageBox(u"Unable to Start due to a dependency file missing.", c.title);
        EXPECT_EQ(title, c.shown);
        EXPECT_EQ(text, QStringLiteral("Unable to Start due to a dependency file missing."));
        EXPECT_EQ(buttons, 1);
    }
}

TEST_F(QtFormHostTest, RegionGivesTheWindowTheRoundedOutlineOfWindows) {
    const auto handle = host.windowHandle();
    ASSERT_TRUE(handle.has_value());
    // A 249×301 rectangle with corners rounded by 26×26 ellipses.
    const RegionHandle region = host.CreateRoundRectRgn(0, 0, 249, 301, 26, 26);
    ASSERT_NE(region, 0u);
    // A handle other than the window's is refused with 0.
    EXPECT_EQ(host.SetWindowRgn(*handle + 1, region, true), 0) << "not our window";
    EXPECT_EQ(host.SetWindowRgn(*handle, region, true), 1);
    // After a successful call the window holds the region, so the same region is refused a second
    // time.
    EXPECT_EQ(host.SetWindowRgn(*handle, region, true), 0) << "the window owns it now";

    const QRegion mask = host.form()->mask();
    // The bounds stop one pixel short of the right and bottom given, 248×300 for a 249×301 call.
    EXPECT_EQ(mask.boundingRect(), QRect(0, 0, 248, 300));
    long pixels = 0;
    for (const QRect& r : mask)
        pixels += static_cast<long>(r.width()) * r.height();
    EXPECT_EQ(pixels, 74248) << "gdi32's count for the same call";
    // Corners cut along the ellipse, edges whole in the middle.
    for (const QPoint p : {QPoint(0, 0), QPoint(9, 0), QPoint(247, 0), QPoint(0, 299),
                           QPoint(247, 299), QPoint(0, 9), QPoint(248, 150), QPoint(120, 300)})
        EXPECT_FALSE(mask.contains(p)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(10, 0), QPoint(237, 0), QPoint(0, 10), QPoint(247, 150),
                           QPoint(10, 299), QPoint(124, 150)})
        EXPECT_TRUE(mask.contains(p)) << p.x() << "," << p.y();

    // A null region removes the mask and still returns 1.
    EXPECT_EQ(host.SetWindowRgn(*handle, 0, true), 1);
    EXPECT_TRUE(host.form()->mask().isEmpty());
}

TEST_F(QtFormHostTest, DragMovesTheWindowWithTheMouseUntilRelease) {
    openWindow();
    const QPoint before = host.form()->pos();
    // The move and the release are queued as zero-delay timers that can only run inside the move
    // loop SendMessage starts; the handler then logs that the drag returned.
    events.onMouseDown = [&](ControlId, int, int, float, float) {
        // What the move loop sees while it runs: the mouse moved, then released.
        // Positions on the screen stay put while the window moves under them.
        const QPoint target = host.form()->mapToGlobal(inWindow(imgTop, QPoint(130, 10)));
        // The target is kept in screen coordinates and mapped back on each use, giving its window
        // position after the window has moved.
        QTimer::singleShot(0, [&, target] {
            QTest::mouseMove(host.form()->windowHandle(), host.form()->mapFromGlobal(target));
            QTimer::singleShot(0, [&, target] {
                QTest::mouseRelease(host.form()->windowHandle(), Qt::LeftButton, {},
                                    host.form()->mapFromGlobal(target));
            });
        });
        EXPECT_TRUE(host.ReleaseCapture());
        // The caption press message runs the move loop, which returns only after the queued
        // release.
        host.SendMessage(*host.windowHandle(), wm::kNcLButtonDown, wm::kHtCaption, 0);
        events.log.push_back("drag returned");
    };
    press(imgTop, QPoint(100, 5));
    ASSERT_FALSE(events.log.empty()) << "the press never reached the window";
    EXPECT_EQ(events.log.back(), "drag returned");
    // The mouse went from (100, 5) to (130, 10) within imgTop, so the window moved by (30, 5).
    EXPECT_EQ(host.form()->pos(), before + QPoint(30, 5));

    // Without a button held, there is nothing to follow.
    events.onMouseDown = nullptr;
    // With no button held the message returns 0 at once and the window stays where the drag left
    // it.
    EXPECT_EQ(host.SendMessage(*host.windowHandle(), wm::kNcLButtonDown, wm::kHtCaption, 0), 0);
    EXPECT_EQ(host.form()->pos(), before + QPoint(30, 5));
}

TEST_F(QtFormHostTest, ApplicationFacts) {
    // The executable folder is Qt's application folder, and paths use the forward slash.
    EXPECT_EQ(host.executableFolder(), QCoreApplication::applicationDirPath().toStdU16String());
    EXPECT_EQ(host.pathSeparator(), u'/');
    host.hideFromTaskbar(); // no X11 offscreen: nothing to do, nothing breaks
    EXPECT_FALSE(host.form()->isVisible());
}

} // namespace
} // namespace vc
