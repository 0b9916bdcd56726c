// Screen readers on Linux: the window's accessible model as Qt accessible interfaces, and its
// changes as Qt accessibility events.
#include "platform/qt/QtAccessible.h"

#include "platform/qt/FormWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace vc {

namespace {

// The windows whose interfaces answer now. Qt keeps an interface as long as its object, so an
// interface looks its window up on every call instead of holding on to it.
std::vector<QtAccessible*>& liveWindows() {
    static std::vector<QtAccessible*> all;
    return all;
}

QtAccessible::EventHook& eventHook() {
    static QtAccessible::EventHook hook;
    return hook;
}

QAccessible::Role qtRole(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::PushButton:
        return QAccessible::Button;
    case AccessibleRole::Graphic:
        return QAccessible::Graphic;
    case AccessibleRole::StaticText:
        break;
    }
    return QAccessible::StaticText;
}

QString qt(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// A label the model exposes: role, name, description and state from its element, and the
// press action for what can be pressed. It takes no keyboard focus.
class LabelInterface final : public QAccessibleWidget {
public:
    explicit LabelInterface(QWidget* label) : QAccessibleWidget(label, QAccessible::NoRole) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && found(); }

    QAccessible::Role role() const override {
        const auto e = element();
        return e ? qtRole(e->role) : QAccessible::NoRole;
    }

    QString text(QAccessible::Text t) const override {
        const auto e = element();
        if (!e)
            return {};
        switch (t) {
        case QAccessible::Name:
            return qt(e->name);
        case QAccessible::Description:
            return qt(e->description);
        default:
            return {};
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        s.focused = false;
        if (const auto e = element())
            s.disabled = !e->available;
        return s;
    }

    QStringList actionNames() const override {
        const auto e = element();
        if (e && e->pressable)
            return {pressAction()};
        return {};
    }

    void doAction(const QString& action) override {
        if (action != pressAction())
            return;
        if (const auto f = found())
            f->window->model().press(f->index);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    struct Found {
        QtAccessible* window;
        std::size_t index;
    };

    std::optional<Found> found() const {
        QtAccessible* window = QtAccessible::of(object());
        if (!window)
            return std::nullopt;
        const auto index = window->indexOfWidget(object());
        if (!index)
            return std::nullopt;
        return Found{window, *index};
    }

    std::optional<AccessibleElement> element() const {
        const auto f = found();
        if (!f)
            return std::nullopt;
        return f->window->model().element(f->index);
    }
};

// The window: named by the model, its children the model's elements in the model's order; the
// pictures and lines, which it does not list, are not part of what a reader meets.
class WindowInterface final : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && live(); }

    QString text(QAccessible::Text t) const override {
        const QtAccessible* w = live();
        return w && t == QAccessible::Name ? qt(w->model().name()) : QString();
    }

    int childCount() const override {
        const QtAccessible* w = live();
        return w ? static_cast<int>(w->model().count()) : 0;
    }

    QAccessibleInterface* child(int index) const override {
        const QtAccessible* w = live();
        if (!w || index < 0 || static_cast<std::size_t>(index) >= w->model().count())
            return nullptr;
        return QAccessible::queryAccessibleInterface(w->widgetAt(static_cast<std::size_t>(index)));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const QtAccessible* w = live();
        if (!w || !child)
            return -1;
        const auto index = w->indexOfWidget(child->object());
        return index ? static_cast<int>(*index) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        QtAccessible* w = live();
        if (!w)
            return nullptr;
        const auto index =
            w->model().elementAt(x, y, [w](ControlId control) { return w->screenBox(control); });
        return index ? child(static_cast<int>(*index)) : nullptr;
    }

private:
    QtAccessible* live() const {
        QtAccessible* w = QtAccessible::of(object());
        return w && w->window() == object() ? w : nullptr;
    }
};

// Called for every object Qt has no interface for yet, with the class name of each Q_OBJECT
// class in its chain. The form's widgets are not Q_OBJECT classes, so they are told by type.
QAccessibleInterface* formInterface(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<FormWindow*>(object))
        return new WindowInterface(window);
    if (auto* label = dynamic_cast<FormLabel*>(object))
        return new LabelInterface(label);
    return nullptr;
}

void raise(QAccessibleEvent& event) {
    if (const auto& hook = eventHook())
        hook(event);
    else
        QAccessible::updateAccessibility(&event);
}

} // namespace

QtAccessible::QtAccessible(const FormDesign& design, FormHost& host, QWidget* window,
                           const WidgetOf& widgetOf)
    : model_(design, host), window_(window) {
    // Once for the process; Qt asks it only while some client wants accessibility.
    static const bool installed = (QAccessible::installFactory(&formInterface), true);
    (void)installed;
    for (std::size_t i = 0; i < model_.count(); ++i)
        widgets_.push_back(widgetOf(model_.element(i).control));
    liveWindows().push_back(this);
}

QtAccessible::~QtAccessible() {
    auto& all = liveWindows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void QtAccessible::announce(ControlId control) {
    tell(model_.changesOf(control));
}

void QtAccessible::announceAll() {
    tell(model_.changesOfAll());
}

void QtAccessible::tell(const std::vector<AccessibleEvent>& changes) {
    for (const AccessibleEvent& change : changes) {
        QWidget* widget = widgetAt(change.index);
        if (!widget)
            continue;
        switch (change.kind) {
        case AccessibleEvent::Kind::NameChanged: {
            QAccessibleEvent event(widget, QAccessible::NameChanged);
            raise(event);
            break;
        }
        case AccessibleEvent::Kind::DescriptionChanged: {
            QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
            raise(event);
            break;
        }
        case AccessibleEvent::Kind::EnabledChanged:
            break; // QWidget::setEnabled sends this one itself
        case AccessibleEvent::Kind::BlockedChanged: {
            // A modal box changes no widget's enabled flag: Qt would tell nobody.
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(widget, changed);
            raise(event);
            break;
        }
        }
    }
}

void QtAccessible::setEventHook(EventHook hook) {
    eventHook() = std::move(hook);
}

QWidget* QtAccessible::widgetAt(std::size_t index) const {
    return index < widgets_.size() ? widgets_[index] : nullptr;
}

std::optional<std::size_t> QtAccessible::indexOfWidget(const QObject* widget) const {
    if (widget == nullptr)
        return std::nullopt;
    const auto it = std::find(widgets_.begin(), widgets_.end(), widget);
    if (it == widgets_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - widgets_.begin());
}

PixelBox QtAccessible::screenBox(ControlId control) const {
    const auto index = model_.indexOf(control);
    const QWidget* widget = index ? widgetAt(*index) : nullptr;
    if (!widget)
        return {};
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QtAccessible* QtAccessible::of(const QObject* widget) {
    for (QtAccessible* w : liveWindows())
        if (w->window_ == widget || w->indexOfWidget(widget))
            return w;
    return nullptr;
}

} // namespace vc
