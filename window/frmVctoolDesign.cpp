// The design of the one window, as data.
#include "window/frmVctoolDesign.h"

namespace vc {

namespace {

// Builds a font in one fixed family with the last field zero, so callers choose only the point
// size and the weight.
FontDesign tahoma(float points, int weight) {
    return FontDesign{u"Tahoma", points, weight, 0};
}

// Base builder that sets only the id, name, kind and box; every other field keeps the
// ControlDesign default. image and command both start from this and then override fields.
ControlDesign label(Ctl id, const char* name, int left, int top, int width, int height) {
    ControlDesign c;
    c.id = id;
    c.name = name;
    c.kind = ControlKind::Label;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

// Takes the same box as a label; only the kind changes to Image.
ControlDesign image(Ctl id, const char* name, int left, int top, int width, int height) {
    ControlDesign c = label(id, name, left, top, width, height);
    c.kind = ControlKind::Image;
    return c;
}

// A line is placed by its two end points, not a box, so left, top, width and height keep their
// defaults. Every line made here gets the same grey colour.
ControlDesign line(Ctl id, const char* name, int x1, int y1, int x2, int y2) {
    ControlDesign c;
    c.id = id;
    c.name = name;
    c.kind = ControlKind::Line;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.foreColor = rgb(192, 192, 192);
    return c;
}

// Every command gets the same 810 by 195 box, so calls differ only in position and texts. Each one
// is black, centred, uses the custom pointer and handles clicks.
ControlDesign command(Ctl id, const char* name, int left, int top, const char16_t* caption,
                      const char16_t* toolTip) {
    ControlDesign c = label(id, name, left, top, 810, 195);
    c.caption = caption;
    c.toolTip = toolTip;
    c.foreColor = kBlack;
    c.alignment = Alignment::Centre;
    c.customPointer = true;
    c.handlesClick = true;
    return c;
}

// Controls are pushed in the same order as the Ctl enum, from imgTop to lblRestart, so the list
// follows the window from the top down.
FormDesign makeDesign() {
    FormDesign f;
    f.name = "frmVctool";
    f.windowText = u"Korrimat Status Tool";
    f.clientWidth = 3735;
    f.clientHeight = 4515;
    f.backColor = kBlack;
    f.picture = Picture::WindowBackground;
    f.icon = Picture::AppIcon;
    f.font = tahoma(8.25f, 700);

    ControlDesign top = image(imgTop, "imgTop", 60, 0, 3705, 195);
    // imgTop is the only control here that handles mouse down; it does not handle clicks.
    top.handlesMouseDown = true;
    f.controls.push_back(top);

    ControlDesign close = label(lblClose, "lblClose", 3525, 210, 165, 180);
    close.toolTip = u"Close";
    close.font = FontDesign{u"MS Sans Serif", 8.25f, 400, 0};
    close.customPointer = true;
    close.handlesClick = true;
    f.controls.push_back(close);

    ControlDesign title = label(lblts, "lblts", 1215, 375, 2490, 885);
    title.caption = u"Parlavo Voice Chat Server Tool";
    title.font = tahoma(11.25f, 700);
    f.controls.push_back(title);

    ControlDesign logo = image(Image1, "Image1", 300, 405, 720, 720);
    logo.picture = Picture::Logo;
    f.controls.push_back(logo);

    ControlDesign heading = label(Label2, "Label2", 1215, 2235, 1230, 195);
    heading.caption = u"Service Status";
    heading.foreColor = rgb(128, 128, 128);
    heading.autoSize = true;
    heading.wordWrap = false;
    f.controls.push_back(heading);

    f.controls.push_back(line(Line1, "Line1", 390, 2340, 1140, 2340));
    f.controls.push_back(line(Line2, "Line2", 2505, 2325, 3300, 2325));

    ControlDesign status = label(lblStatus, "lblStatus", 315, 2505, 3015, 240);
    status.foreColor = rgb(0, 0, 192);
    status.font = tahoma(9.0f, 700);
    status.alignment = Alignment::Centre;
    // lblStatus is the only control marked as a live region.
    status.liveRegion = true;
    f.controls.push_back(status);

    f.controls.push_back(line(Line3, "Line3", 405, 2940, 3315, 2940));

    f.controls.push_back(command(lblStart, "lblStart", 210, 4125, u"Start", u"Start Service"));
    f.controls.push_back(command(lblStop, "lblStop", 1380, 4140, u"Stop", u"Stop Service"));
    f.controls.push_back(
        command(lblRestart, "lblRestart", 2610, 4140, u"Restart", u"Restart Service"));

    // The texts from the top down, then the commands, the close mark last.
    f.readingOrder = {lblts, Label2, lblStatus, lblStart, lblStop, lblRestart, lblClose};

    // Both timers are built the same way; they differ only in their last two fields, 800 and true
    // against 8000 and false.
    f.timers.push_back(TimerDesign{tmrcheck, "tmrcheck", 800, true});
    f.timers.push_back(TimerDesign{Tmr_error, "Tmr_error", 8000, false});
    return f;
}

} // namespace

const FormDesign& frmVctoolDesign() {
    // A function-local static is built on the first call, and C++11 makes that first build
    // thread-safe. Every later call returns the same const object, which lives until the program
    // ends.
    static const FormDesign design = makeDesign();
    return design;
}

} // namespace vc
