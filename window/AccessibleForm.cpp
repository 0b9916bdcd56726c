// What a screen reader sees of the window, derived from the design and the host's state.
#include "window/AccessibleForm.h"

#include <cstdlib>
#include <limits>
#include <utility>

namespace vc {

namespace {

// Only labels are announced as text or buttons; every other kind of control is a graphic. A label
// counts as a push button exactly when its design handles clicks.
AccessibleRole roleOf(const ControlDesign& d) {
    if (d.kind != ControlKind::Label)
        return AccessibleRole::Graphic;
    return d.handlesClick ? AccessibleRole::PushButton : AccessibleRole::StaticText;
}

// Named by what it shows; a button that shows no text (the close mark) by its tooltip, which
// is then not repeated as its description.
AccessibleElement makeElement(const ControlDesign& d, const std::u16string& caption,
                              const std::u16string& toolTip, bool enabled, bool blocked) {
    AccessibleElement e;
    e.control = d.id;
    e.role = roleOf(d);
    e.pressable = e.role == AccessibleRole::PushButton;
    e.live = d.liveRegion;
    e.enabled = enabled;
    e.blocked = blocked;
    // Available means the element can actually be pressed now. press uses this to tell a disabled
    // or blocked button apart from one that is not pressable at all.
    e.available = enabled && !blocked;
    if (e.role == AccessibleRole::Graphic || (e.pressable && caption.empty())) {
        e.name = toolTip;
    } else {
        e.name = caption;
        e.description = toolTip;
    }
    return e;
}

} // namespace

AccessibleForm::AccessibleForm(const FormDesign& design, FormHost& host)
    : design_(design), host_(host) {
    // Controls that have no design, and Line controls, are left out. Indices therefore count only
    // the listed elements, not positions in readingOrder.
    for (ControlId id : design.readingOrder) {
        const ControlDesign* d = design.control(id);
        if (d == nullptr || d->kind == ControlKind::Line)
            continue;
        order_.push_back(d);
        // As the window is created: designed texts, every control enabled.
        announced_.push_back(makeElement(*d, d->caption, d->toolTip, true, false));
    }
}

std::u16string AccessibleForm::name() const {
    return design_.windowText;
}

AccessibleElement AccessibleForm::element(std::size_t index) const {
    // at() throws std::out_of_range for a bad index; press checks the bound itself first. The
    // caption, tooltip and enabled state are read from the host live, not from the design.
    const ControlDesign& d = *order_.at(index);
    // Under a modal box nothing of the window can be pressed, as nothing can be clicked.
    return makeElement(d, host_.caption(d.id), host_.toolTip(d.id), host_.enabled(d.id),
                       !host_.acceptsInput());
}

// A linear search, so a control listed twice maps to its first index.
std::optional<std::size_t> AccessibleForm::indexOf(ControlId control) const {
    for (std::size_t i = 0; i < order_.size(); ++i)
        if (order_[i]->id == control)
            return i;
    return std::nullopt;
}

PressResult AccessibleForm::press(std::size_t index) {
    if (index >= order_.size())
        return PressResult::NoAction;
    // The element is built from the current host state, so the checks use the latest enabled and
    // blocked values, not the announced ones.
    const AccessibleElement e = element(index);
    if (!e.pressable)
        return PressResult::NoAction;
    if (!e.available)
        return PressResult::Unavailable;
    host_.postClick(e.control);
    return PressResult::Posted;
}

std::vector<AccessibleEvent> AccessibleForm::changesOf(ControlId control) {
    std::vector<AccessibleEvent> events;
    if (const auto index = indexOf(control))
        addChangesOf(*index, events);
    return events;
}

std::vector<AccessibleEvent> AccessibleForm::changesOfAll() {
    std::vector<AccessibleEvent> events;
    for (std::size_t index = 0; index < count(); ++index)
        addChangesOf(index, events);
    return events;
}

void AccessibleForm::addChangesOf(std::size_t index, std::vector<AccessibleEvent>& events) {
    AccessibleElement now = element(index);
    AccessibleElement& was = announced_[index];
    if (now.name != was.name)
        events.push_back({index, AccessibleEvent::Kind::NameChanged});
    if (now.description != was.description)
        events.push_back({index, AccessibleEvent::Kind::DescriptionChanged});
    if (now.enabled != was.enabled)
        events.push_back({index, AccessibleEvent::Kind::EnabledChanged});
    if (now.blocked != was.blocked)
        events.push_back({index, AccessibleEvent::Kind::BlockedChanged});
    // Storing the new element means the next call reports only what changed after this one.
    // Calling changesOf and changesOfAll together therefore reports each change once.
    was = std::move(now);
}

std::optional<std::size_t> AccessibleForm::elementAt(int x, int y, const BoxOf& boxOf) const {
    // A control that takes the mouse at the point wins first. Otherwise the design's controls are
    // searched from last to first, and controls without an element are skipped.
    if (const auto control = controlTakingMouseAt(design_, boxOf, x, y))
        if (const auto index = indexOf(*control))
            return index;
    for (auto it = design_.controls.rbegin(); it != design_.controls.rend(); ++it) {
        const auto index = indexOf(it->id);
        if (index && boxOf(it->id).contains(x, y))
            return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> AccessibleForm::navigate(std::size_t from, NavigateDirection direction,
                                                    const BoxOf& boxOf) const {
    if (from >= order_.size())
        return std::nullopt;
    switch (direction) {
    case NavigateDirection::Next:
        // Next and Previous follow the reading order and stop at its ends; they do not wrap
        // around.
        return from + 1 < order_.size() ? std::optional<std::size_t>(from + 1) : std::nullopt;
    case NavigateDirection::Previous:
        return from > 0 ? std::optional<std::size_t>(from - 1) : std::nullopt;
    default:
        break;
    }
    // The nearest box wholly beyond the edge faced and level with the element (sharing some
    // rows, or columns); of equally near ones, the best lined up.
    const PixelBox a = boxOf(order_[from]->id);
    const bool vertical =
        direction == NavigateDirection::Up || direction == NavigateDirection::Down;
    std::optional<std::size_t> best;
    long bestGap = std::numeric_limits<long>::max();
    long bestSkew = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (i == from)
            continue;
        const PixelBox b = boxOf(order_[i]->id);
        const bool level =
            vertical ? b.left < a.right && a.left < b.right : b.top < a.bottom && a.top < b.bottom;
        // Gap is the distance from the edge being faced. For a at top 0, bottom 10 and moving
        // Down, a b with top 14 gives a gap of 4. A negative gap means b is not wholly beyond that
        // edge, so b is skipped.
        long gap = -1;
        switch (direction) {
        case NavigateDirection::Up:
            gap = a.top - b.bottom;
            break;
        case NavigateDirection::Down:
            gap = b.top - a.bottom;
            break;
        case NavigateDirection::Left:
            gap = a.left - b.right;
            break;
        default:
            gap = b.left - a.right;
            break;
        }
        if (!level || gap < 0)
            continue;
        // The skew compares sums of the two edges, which are twice the centres, so no division is
        // needed. When gap and skew are both equal, the lower index is kept because the comparison
        // is strict.
        const long skew = vertical
                              ? std::labs(static_cast<long>(a.left + a.right) - b.left - b.right)
                              : std::labs(static_cast<long>(a.top + a.bottom) - b.top - b.bottom);
        if (gap < bestGap || (gap == bestGap && skew < bestSkew)) {
            best = i;
            bestGap = gap;
            bestSkew = skew;
        }
    }
    return best;
}

} // namespace vc
