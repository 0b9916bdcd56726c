// What a screen reader sees of a window: its elements in reading order, each with a role, a
// name, a description and whether it is available, and how a press and a pointer find them.
// It is derived from the window's design and the host's current captions, tooltips and enabled
// flags. Each toolkit adapter hands it to its platform's accessibility API and decides nothing of
// its own; a press goes down the same path as a mouse click.
#pragma once

#include "platform/FormDesign.h"
#include "platform/FormHost.h"
#include "window/ControlRules.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vc {

enum class AccessibleRole { StaticText, PushButton, Graphic };

struct AccessibleElement {
    ControlId control = 0;
    AccessibleRole role = AccessibleRole::StaticText;
    std::u16string name;
    std::u16string description;
    bool enabled = true;  // false while it is greyed out
    bool blocked = false; // a modal box keeps input from the window
    // Enabled and not blocked: a press does something only then.
    bool available = true;
    bool pressable = false;
    bool live = false; // its changes are read out unasked (a polite live region)

    bool operator==(const AccessibleElement&) const = default;
};

// A change a reader must be told of, for the element at an index. Both state changes make the
// element available or unavailable; they differ in why: the control itself was greyed out or
// enabled, or a modal box opened over the window or closed.
struct AccessibleEvent {
    enum class Kind { NameChanged, DescriptionChanged, EnabledChanged, BlockedChanged };
    std::size_t index = 0;
    Kind kind = Kind::NameChanged;

    bool operator==(const AccessibleEvent&) const = default;
};

enum class PressResult {
    Posted,      // the click is on its way, as a mouse click would be
    Unavailable, // the element is disabled: nothing happens
    NoAction,    // the element cannot be pressed, or there is no such element
};

enum class NavigateDirection { Next, Previous, Up, Down, Left, Right };

class AccessibleForm {
public:
    using BoxOf = vc::BoxOf;

    // The host is read whenever an element is asked for; it must outlive the model.
    AccessibleForm(const FormDesign& design, FormHost& host);

    // The window's own name: its window text.
    std::u16string name() const;
    std::size_t count() const { return order_.size(); }
    // The element at an index below count(), as the host shows it now.
    AccessibleElement element(std::size_t index) const;
    std::optional<std::size_t> indexOf(ControlId control) const;

    // Presses the element: an available push button's click is posted to the host's event loop.
    PressResult press(std::size_t index);

    // What a reader must be told after the host changed something of a control: compares the
    // control's element with what was last announced of it. Unchanged properties give nothing,
    // so a refresh that sets the same caption again is silent.
    std::vector<AccessibleEvent> changesOf(ControlId control);
    // The same of every element, in reading order: after a change of the whole window (a modal
    // box opened or closed over it).
    std::vector<AccessibleEvent> changesOfAll();

    // The element under a point: the one that takes the mouse there, as a click finds it (a push
    // button takes its whole box, even where a text's box lies over it); elsewhere the topmost
    // element drawn there.
    std::optional<std::size_t> elementAt(int x, int y, const BoxOf& boxOf) const;
    // The element after or before one in reading order, or the nearest one whose box lies
    // wholly in a direction on the screen.
    std::optional<std::size_t> navigate(std::size_t from, NavigateDirection direction,
                                        const BoxOf& boxOf) const;

private:
    void addChangesOf(std::size_t index, std::vector<AccessibleEvent>& events);

    const FormDesign& design_;
    FormHost& host_;
    std::vector<const ControlDesign*> order_;
    // What readers were last told of each element, in reading order.
    std::vector<AccessibleElement> announced_;
};

} // namespace vc
