// The rules of the design's controls that both toolkits and the accessible model follow, on the
// test host: which control takes the mouse where, what a button does, which pointer shows, which
// labels wrap. Boxes are the design's at 96 DPI.
#include "window/ControlRules.h"
#include "window/FormMetrics.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace vc {
namespace {

// Fixture shared by the rule tests. It holds the design, its pixel boxes at 96 DPI and a set of
// controls the test marks as disabled. boxOf and enabledOf are built from these so the rule
// functions can be called as the toolkits call them.
class Rules : public testing::Test {
protected:
    const FormDesign& design = frmVctoolDesign();
    // Members are initialised in declaration order, so design must stay above metrics, which is
    // computed from it.
    const FormMetrics metrics = metricsAt(design, 96);
    // enabledOf reads this set through this at each call, so a test can grey out a control after a
    // MouseButtons has been built, as the last steps of the click test do.
    std::set<ControlId> disabled;
    // An id the design does not have gives a default PixelBox instead of dereferencing a null
    // control.
    BoxOf boxOf = [this](ControlId id) {
        const ControlDesign* c = design.control(id);
        return c ? metrics.box(*c) : PixelBox{};
    };
    EnabledOf enabledOf = [this](ControlId id) { return disabled.count(id) == 0; };
};

// The Start points trace its 96 DPI box {14, 275, 68, 288}: x 67 lies inside and x 68 lies
// outside, so a box's right edge is exclusive. The close mark's box is {235, 14, 246, 26}, so y 25
// is its last row.
TEST_F(Rules, TheTopmostControlThatAnswersTheMouseTakesThePoint) {
    const struct {
        const char* where;
        int x, y;
        std::optional<ControlId> control;
    } points[] = {
        {"the close mark's middle", 240, 20, lblClose},
        // The close mark's bottom row lies under the title's top row: the mark takes it.
        {"the close mark's bottom row, inside the title's box", 240, 25, lblClose},
        {"the title, beside the close mark", 200, 40, std::nullopt},
        {"the top strip", 100, 5, imgTop},
        {"the top strip's left end, outside it", 2, 5, std::nullopt},
        {"Start's middle", 41, 281, lblStart},
        {"Start's last column", 67, 281, lblStart},
        {"just right of Start", 68, 281, std::nullopt},
        {"Restart's middle", 200, 282, lblRestart},
        {"the status line", 120, 175, std::nullopt},
        {"outside the window", 400, 400, std::nullopt},
    };
    for (const auto& p : points)
        EXPECT_EQ(controlTakingMouseAt(design, boxOf, p.x, p.y), p.control) << p.where;

    // controlTakingMouseAt is given no enabledOf, so this set cannot reach it; the check pins that
    // hit testing ignores whether a control is enabled.
    disabled = {lblStart};
    EXPECT_EQ(controlTakingMouseAt(design, boxOf, 41, 281), lblStart)
        << "disabled, it still takes the point, and does nothing with it";
}

// Unlike hit testing, customPointerAt takes enabledOf, so the disabled Stop gets no custom pointer
// even though it still takes the point.
TEST_F(Rules, TheDesignsPointerShowsOverEnabledCommandsAndTheCloseMarkOnly) {
    disabled = {lblStop};
    const struct {
        const char* where;
        int x, y;
        bool custom;
    } points[] = {
        {"Start", 41, 281, true},          {"Stop, disabled", 119, 282, false},
        {"the close mark", 240, 20, true}, {"the top strip", 100, 5, false},
        {"the title", 200, 40, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(customPointerAt(design, boxOf, enabledOf, p.x, p.y), p.custom) << p.where;
}

TEST_F(Rules, OnlyLabelsThatWrapAndAreNotFittedToTheirCaptionWrap) {
    const std::map<ControlId, bool> wraps = {
        {lblts, true},   {lblStatus, true},  {lblClose, true}, {lblStart, true},
        {lblStop, true}, {lblRestart, true}, {Label2, false}, // auto-size: one line
        {imgTop, false}, {Image1, false},    {Line1, false},
    };
    for (const auto& [id, wrap] : wraps) {
        // ASSERT_NE ends the test before the dereference below could run on a control the design
        // lacks.
        ASSERT_NE(design.control(id), nullptr) << id;
        EXPECT_EQ(labelWraps(*design.control(id)), wrap) << design.control(id)->name;
    }
}

TEST_F(Rules, AClickIsALeftPressAndReleaseOnTheSameEnabledLabel) {
    // One MouseButtons serves every step, so each step must end with no press held, or it would
    // leak into the next; the loop checks pressing() for this.
    MouseButtons mouse(design, boxOf, enabledOf);
    struct Step {
        const char* what;
        std::function<std::optional<ControlId>(MouseButtons&)> run;
        std::optional<ControlId> clicked;
    };
    const Step steps[] = {
        {"press and release on Start",
         [](MouseButtons& m) {
             m.press(1, 41, 281);
             // (45, 283) is still inside Start's box, so moving within the label between press and
             // release still counts as a click.
             return m.release(45, 283);
         },
         lblStart},
        {"released off Start",
         [](MouseButtons& m) {
             m.press(1, 41, 281);
             return m.release(100, 281);
         },
         std::nullopt},
        {"pressed on Start, released on Stop",
         [](MouseButtons& m) {
             m.press(1, 41, 281);
             return m.release(119, 282);
         },
         std::nullopt},
        {"the right button",
         [](MouseButtons& m) {
             m.press(2, 41, 281);
             return m.release(41, 281);
         },
         std::nullopt},
        {"a release with no press", [](MouseButtons& m) { return m.release(41, 281); },
         std::nullopt},
        {"a press on Start that never came up, then a press on nothing released on Start",
         [](MouseButtons& m) {
             m.press(1, 41, 281);
             // The second press replaces the first and lands on no control, so the release on
             // Start has no press of its own to match.
             m.press(1, 5, 150);
             return m.release(41, 281);
         },
         std::nullopt},
        {"the mouse taken away between",
         [](MouseButtons& m) {
             m.press(1, 41, 281);
             m.cancel();
             return m.release(41, 281);
         },
         std::nullopt},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.run(mouse), s.clicked) << s.what;
        EXPECT_FALSE(mouse.pressing()) << s.what << ": the press is over";
    }

    mouse.press(1, 41, 281);
    EXPECT_TRUE(mouse.pressing()) << "held until the release";
    disabled = {lblStart}; // a refresh greys it out meanwhile
    // The press was taken while Start was enabled, but the release is judged against the current
    // enabled set, so no click results.
    EXPECT_EQ(mouse.release(41, 281), std::nullopt);
    EXPECT_EQ(mouse.press(1, 41, 281), std::nullopt);
    EXPECT_FALSE(mouse.pressing()) << "a disabled label takes no press";
}

TEST_F(Rules, APressOnTheTopStripIsRaisedAtOnceWithItsButtonAndPlace) {
    MouseButtons mouse(design, boxOf, enabledOf);
    const PixelBox strip = boxOf(imgTop);
    for (const int button : {1, 2, 4}) {
        // For the top strip, press reports the mouse-down at once instead of waiting for a
        // release, and it does so for every button.
        const auto down = mouse.press(button, 100, 5);
        ASSERT_TRUE(down.has_value()) << "button " << button;
        EXPECT_EQ(down->control, imgTop);
        EXPECT_EQ(down->button, button);
        // The place is relative to the strip's box, not to the client area.
        EXPECT_EQ(down->x, 100 - strip.left);
        EXPECT_EQ(down->y, 5 - strip.top);
        EXPECT_FALSE(mouse.pressing()) << "no click comes of it";
    }
}

} // namespace
} // namespace vc
