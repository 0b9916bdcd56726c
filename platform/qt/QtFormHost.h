// The forms toolkit on Qt 6 Widgets: renders a FormDesign as one borderless window with
// windowless-looking labels, images and lines, runs its timers, and stands in for the window
// manager calls that shape and move it.
#pragma once

#include "platform/FormDesign.h"
#include "platform/FormHost.h"
#include "platform/WindowManager.h"
#include "window/ControlRules.h"
#include "window/FormMetrics.h"

#include <QCursor>
#include <QPoint>

#include <map>
#include <memory>

class QHelpEvent;
class QMouseEvent;
class QTimer;
class QWidget;

namespace vc {

class FormWindow;
class FormLabel;
class FormImage;
class QtAccessible;

class QtFormHost final : public FormHost, public WindowManager {
public:
    // Needs a QApplication. Builds the window and its controls from the design, hidden.
    explicit QtFormHost(const FormDesign& design);
    ~QtFormHost() override;
    QtFormHost(const QtFormHost&) = delete;
    QtFormHost& operator=(const QtFormHost&) = delete;

    // Starts the timers designed as on, raises the load event, then shows the window.
    void open(FormEvents& events);
    // open, then the event loop; gives the loop's exit code.
    int run(FormEvents& events);

    // The rendered window, its controls and timers, for tests and tools.
    QWidget* form() const;
    QWidget* control(ControlId control) const;
    QTimer* timer(TimerId timer) const;

    // FormHost.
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
    [[noreturn]] void endProcess() override;
    void hideFromTaskbar() override;
    std::u16string executableFolder() const override;
    char16_t pathSeparator() const override;
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
    float windowWidthTwips() const override;
    float windowHeightTwips() const override;
    std::optional<WindowHandle> windowHandle() const override;

    // WindowManager.
    RegionHandle CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                                    int ellipseHeight) override;
    int SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw) override;
    bool ReleaseCapture() override;
    std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;

private:
    struct RoundRect {
        int left, top, right, bottom, ellipseWidth, ellipseHeight;
    };

    FormLabel* label(ControlId control) const;
    PixelBox boxOf(ControlId control) const;
    void mousePressed(QMouseEvent* e);
    void mouseReleased(QMouseEvent* e);
    void showPointer(QPoint at);
    bool showToolTip(QHelpEvent* e);
    bool isOurWindow(WindowHandle window) const;
    void endIfClosed();
    void moveWithMouse();

    const FormDesign& design_;
    FormMetrics metrics_;
    MouseButtons mouse_;
    QCursor pointer_;
    bool customPointerShown_ = false;
    FormEvents* events_ = nullptr;
    std::unique_ptr<FormWindow> window_;
    bool closed_ = false; // closed from outside
    std::map<ControlId, FormLabel*> labels_;
    std::map<ControlId, QWidget*> controls_;
    std::map<TimerId, QTimer*> timers_;
    // Regions made but not yet handed to the window; the window owns the one it was given.
    std::map<RegionHandle, RoundRect> regions_;
    RegionHandle nextRegion_ = 0x1000;
    // Where the last press on an image was, on the screen: the move that it starts follows the
    // mouse from there.
    std::optional<QPoint> pressedAt_;
    // What screen readers see. Declared last so that it goes first: the window's interfaces
    // are quiet before the widgets and the host they read are taken down.
    std::unique_ptr<QtAccessible> accessible_;
};

} // namespace vc
