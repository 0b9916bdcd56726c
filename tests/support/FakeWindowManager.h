// A WindowManager for tests: records every call with its arguments, answers as told.
#pragma once

#include "platform/WindowManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vc::test {

// One recorded call: its name and its arguments widened to 64 bits, in the order the method takes
// them, so a test can compare whole calls.
struct WindowCall {
    std::string name; // "CreateRoundRectRgn", "SetWindowRgn", "ReleaseCapture", "SendMessage"
    std::vector<std::int64_t> args;
};

class FakeWindowManager final : public WindowManager {
public:
    // Every call is appended here before its answer is returned, so a call made to fail is still
    // recorded; nothing in the class clears it.
    std::vector<WindowCall> calls;

    // Answers; 0 makes the call fail.
    RegionHandle regionToMake = 0x5A;
    int setRegionResult = 1;
    bool releaseCaptureResult = true;

    RegionHandle CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                                    int ellipseHeight) override {
        calls.push_back(
            {"CreateRoundRectRgn", {left, top, right, bottom, ellipseWidth, ellipseHeight}});
        return regionToMake;
    }
    int SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw) override {
        // The redraw flag is recorded as 1 or 0, beside the window and region handles.
        calls.push_back({"SetWindowRgn",
                         {static_cast<std::int64_t>(window), static_cast<std::int64_t>(region),
                          redraw ? 1 : 0}});
        return setRegionResult;
    }
    bool ReleaseCapture() override {
        calls.push_back({"ReleaseCapture", {}});
        return releaseCaptureResult;
    }
    // Records the window, message, wParam and lParam in that order, and answers 0 whatever is
    // sent.
    std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override {
        calls.push_back({"SendMessage",
                         {static_cast<std::int64_t>(window), message,
                          static_cast<std::int64_t>(wParam), lParam}});
        return 0;
    }

    // Just the call names in the order made, for checking a sequence without its arguments.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const WindowCall& c : calls)
            out.push_back(c.name);
        return out;
    }
};

} // namespace vc::test
