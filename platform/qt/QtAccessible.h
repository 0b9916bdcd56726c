// The window's accessible model handed to Qt's accessibility layer, which passes it on to the
// desktop's (AT-SPI on Linux) once a screen reader has switched accessibility on. The window
// and its labels get interfaces that render the model's elements, and the host's changes are
// told to readers as events. Nothing here forces accessibility on.
#pragma once

#include "platform/FormDesign.h"
#include "platform/FormHost.h"
#include "window/AccessibleForm.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QAccessibleEvent;
class QObject;
class QWidget;

namespace vc {

class QtAccessible {
public:
    using WidgetOf = std::function<QWidget*(ControlId)>;

    // The window, and the widget that draws each control; every control the model exposes must
    // have its widget by now. The host must outlive this object, the widgets need not: once this
    // object is gone, their interfaces answer as empty.
    QtAccessible(const FormDesign& design, FormHost& host, QWidget* window,
                 const WidgetOf& widgetOf);
    ~QtAccessible();
    QtAccessible(const QtAccessible&) = delete;
    QtAccessible& operator=(const QtAccessible&) = delete;

    // Tells readers what they must hear after the host changed a control. A change of the
    // enabled flag is not repeated here: QWidget::setEnabled reports it to Qt by itself.
    void announce(ControlId control);
    // The same for every element: after a modal box has blocked the window, or let it go.
    void announceAll();

    // Where the window's own events go instead of Qt, for a caller that must see them where
    // Qt drops them all (a platform without an accessibility bridge, such as offscreen). An
    // empty hook puts Qt back.
    using EventHook = std::function<void(QAccessibleEvent&)>;
    static void setEventHook(EventHook hook);

    // For the interfaces.
    AccessibleForm& model() { return model_; }
    const AccessibleForm& model() const { return model_; }
    QWidget* window() const { return window_; }
    // The widget that shows the element at an index, and the element a widget shows.
    QWidget* widgetAt(std::size_t index) const;
    std::optional<std::size_t> indexOfWidget(const QObject* widget) const;
    // A control's box on the screen, in pixels.
    PixelBox screenBox(ControlId control) const;
    // The object that renders the window a widget belongs to, while it lives; else null.
    static QtAccessible* of(const QObject* widget);

private:
    // Raises the toolkit's events for the model's changes.
    void tell(const std::vector<AccessibleEvent>& changes);

    AccessibleForm model_;
    QWidget* window_;
    std::vector<QWidget*> widgets_; // in the model's order
};

} // namespace vc
