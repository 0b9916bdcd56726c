// The window's events as a toolkit raises them, recorded for the Win32 host's tests.
#pragma once

#include "platform/FormHost.h"

#include <functional>
#include <vector>

namespace vc::win32::test {

// The arguments of one MouseDown call, kept in the order the call passes them.
struct MouseDownEvent {
    ControlId control;
    int button, shift;
    float x, y;
};

class RecordingEvents final : public FormEvents {
public:
    void Form_Load() override { ++loads; }
    void Click(ControlId control) override { clicks.push_back(control); }
    void MouseDown(ControlId control, int button, int shift, float x, float y) override {
        mouseDowns.push_back({control, button, shift, x, y});
    }
    // The tick is pushed before onTick runs, so the hook already finds its own tick in ticks.
    void Timer(TimerId timer) override {
        ticks.push_back(timer);
        if (onTick)
            onTick(timer);
    }
    // As with Timer, the count rises before the hook runs.
    void Form_DpiChanged() override {
        ++dpiChanges;
        if (onDpiChanged)
            onDpiChanged();
    }

    // Optional hooks that are empty by default; when empty, the event is only recorded.
    std::function<void(TimerId)> onTick;
    std::function<void()> onDpiChanged;
    int dpiChanges = 0;
    int loads = 0;
    // Each list keeps its calls in the order they arrived.
    std::vector<ControlId> clicks;
    std::vector<MouseDownEvent> mouseDowns;
    std::vector<TimerId> ticks;
};

} // namespace vc::win32::test
