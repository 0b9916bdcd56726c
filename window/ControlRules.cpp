// Which control takes the mouse, what a button does, which pointer shows, which labels wrap.
#include "window/ControlRules.h"

#include <utility>

namespace vc {

bool takesMouse(const ControlDesign& control) {
    return control.handlesClick || control.handlesMouseDown;
}

std::optional<ControlId> controlTakingMouseAt(const FormDesign& design, const BoxOf& boxOf, int x,
                                              int y) {
    // Controls are drawn in design order: the last one is on top.
    for (auto it = design.controls.rbegin(); it != design.controls.rend(); ++it)
        if (takesMouse(*it) && boxOf(it->id).contains(x, y))
            return it->id;
    return std::nullopt;
}

bool customPointerAt(const FormDesign& design, const BoxOf& boxOf, const EnabledOf& enabledOf,
                     int x, int y) {
    const auto id = controlTakingMouseAt(design, boxOf, x, y);
    const ControlDesign* c = id ? design.control(*id) : nullptr;
    return c && c->customPointer && enabledOf(c->id);
}

bool labelWraps(const ControlDesign& control) {
    return control.kind == ControlKind::Label && control.wordWrap && !control.autoSize;
}

MouseButtons::MouseButtons(const FormDesign& design, BoxOf boxOf, EnabledOf enabledOf)
    : design_(design), boxOf_(std::move(boxOf)), enabledOf_(std::move(enabledOf)) {}

std::optional<MouseDownAt> MouseButtons::press(int button, int x, int y) {
    // A new press ends whatever earlier one never came up.
    pressed_.reset();
    const auto id = controlTakingMouseAt(design_, boxOf_, x, y);
    const ControlDesign* c = id ? design_.control(*id) : nullptr;
    if (!c || !enabledOf_(c->id))
        return std::nullopt;
    if (c->handlesMouseDown) {
        const PixelBox box = boxOf_(c->id);
        return MouseDownAt{c->id, button, x - box.left, y - box.top};
    }
    if (button == 1 && c->handlesClick)
        pressed_ = c->id;
    return std::nullopt;
}

std::optional<ControlId> MouseButtons::release(int x, int y) {
    const auto id = std::exchange(pressed_, std::nullopt);
    if (!id || !enabledOf_(*id) || !boxOf_(*id).contains(x, y))
        return std::nullopt;
    return id;
}

} // namespace vc
