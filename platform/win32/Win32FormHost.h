// The forms toolkit on Win32, as the window's logic sees it: the FormHost port over one
// borderless popup window (Win32FormWindow) that draws the design's labels, images and lines
// itself over the background picture. Captions, tooltips, colours, enabled flags, timers,
// message boxes and waits are kept here; drawing, DPI, mouse and tooltips each have a file.
//
// The program is per-monitor DPI aware: every box, font and picture is scaled by the real DPI
// of the monitor the window is on, and laid out again when that changes.
#pragma once

#include "platform/FormHost.h"
#include "platform/win32/Win32GdiHandles.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vc::win32 {

struct FormWindow;

class Win32FormHost final : public FormHost {
public:
    // Pictures are loaded from the given module's resources (see Win32Resources.h); a picture
    // that is missing is not drawn.
    Win32FormHost(const FormDesign& design, HINSTANCE instance);
    ~Win32FormHost() override;
    Win32FormHost(const Win32FormHost&) = delete;
    Win32FormHost& operator=(const Win32FormHost&) = delete;

    // Creates the window hidden, starts the timers that are on, raises Form_Load, shows the
    // window and pumps messages until it is gone. The result is the exit code; 1 when the
    // window could not be created.
    int run(FormEvents& events, int showCommand);

    // Only the window part of run(): creates the window hidden with its timers started and
    // returns false when it cannot. Tests drive the window from here.
    bool create(FormEvents& events);
    HWND window() const;
    // A control's box in client pixels, as it is drawn and hit.
    RECT controlRect(ControlId control) const;

    void setCaption(ControlId control, const std::u16string& text) override;
    std::u16string caption(ControlId control) const override;
    void setToolTip(ControlId control, const std::u16string& text) override;
    std::u16string toolTip(ControlId control) const override;
    void setForeColor(ControlId control, Color color) override;
    Color foreColor(ControlId control) const override;
    void setEnabled(ControlId control, bool enabled) override;
    bool enabled(ControlId control) const override;
    void postClick(ControlId control) override;
    bool acceptsInput() const override;

    void setTimerEnabled(TimerId timer, bool on) override;
    bool timerEnabled(TimerId timer) const override;

    void messageBox(const std::u16string& text,
                    const std::optional<std::u16string>& title) override;
    void doEvents() override;
    void waitForEvents() override;
    void sleep(int milliseconds) override;
    void endProcess() override;

    void hideFromTaskbar() override;
    std::u16string executableFolder() const override;
    char16_t pathSeparator() const override { return u'\\'; }
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
    float windowWidthTwips() const override;
    float windowHeightTwips() const override;
    std::optional<WindowHandle> windowHandle() const override;

private:
    std::unique_ptr<FormWindow> impl_;
};

// The folder part of a module path: up to its last '\', which is kept only at a drive's root
// ("C:\"). Empty when the path holds no '\'.
std::u16string folderOfPath(const std::u16string& path);

} // namespace vc::win32
