// What the Win32 window knows of its design's controls and timers, and where it has laid them
// out: the state that the files drawing, laying out, hitting and tipping the window share.
#pragma once

#include "platform/FormDesign.h"
#include "platform/win32/WinApi.h"
#include "window/FormMetrics.h"

#include <optional>
#include <string>
#include <vector>

namespace vc::win32 {

struct ControlState {
    const ControlDesign* design = nullptr;
    std::u16string caption;
    std::u16string toolTip;
    std::optional<Color> foreColor;
    bool enabled = true;
    RECT box{};           // client pixels, as drawn and hit
    HFONT font = nullptr; // owned by the layout at the window's DPI
    bool hasTool = false; // the tooltip control holds a tool for it
};

struct TimerState {
    const TimerDesign* design = nullptr;
    bool on = false;
    bool ticking = false; // its handler is running, perhaps waiting in a message box
};

struct FormState {
    FormState(const FormDesign& d, HINSTANCE i) : design(d), instance(i), metrics(d, kDefaultDpi) {
        controls.reserve(d.controls.size());
        for (const auto& c : d.controls)
            controls.push_back(ControlState{&c, c.caption, c.toolTip, c.foreColor});
        for (const auto& t : d.timers)
            timers.push_back(TimerState{&t, t.enabledAtCreation});
    }

    const FormDesign& design;
    HINSTANCE instance;
    // The system's DPI, which the system metrics are given at.
    int systemDpi = kDefaultDpi;
    // Every pixel figure of the design at the window's own DPI.
    FormMetrics metrics;
    std::vector<ControlState> controls;
    std::vector<TimerState> timers;

    ControlState* find(ControlId id) {
        for (auto& c : controls)
            if (c.design->id == id)
                return &c;
        return nullptr;
    }
    const ControlState* find(ControlId id) const { return const_cast<FormState*>(this)->find(id); }
    TimerState* findTimer(TimerId id) {
        for (auto& t : timers)
            if (t.design->id == id)
                return &t;
        return nullptr;
    }
    // Where a control is drawn and hit now, and whether it is enabled.
    PixelBox boxOf(ControlId id) const {
        const ControlState* c = find(id);
        return c ? PixelBox{c->box.left, c->box.top, c->box.right, c->box.bottom} : PixelBox{};
    }
    bool enabledOf(ControlId id) const {
        const ControlState* c = find(id);
        return c && c->enabled;
    }
};

} // namespace vc::win32
