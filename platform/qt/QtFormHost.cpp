// The forms toolkit on Qt 6 Widgets: the design rendered with the figures of FormMetrics, the
// mouse routed by the design's rules, timers, message boxes, waits and the window-manager calls.
#include "platform/qt/QtFormHost.h"

#include "platform/qt/FormWidgets.h"
#include "platform/qt/QtAccessible.h"
#include "platform/qt/QtPictures.h"
#include "platform/qt/RoundRectRegion.h"
#include "platform/qt/X11Taskbar.h"

#include <QApplication>
#include <QBitmap>
#include <QEventLoop>
#include <QHelpEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vc {

namespace {

// The screen's logical DPI, which Qt's own scaling leaves alone when it is off: 96 at 100 %.
int screenDpi() {
    // Falls back to kDefaultDpi when there is no primary screen yet, or when the reported DPI
    // rounds to zero or less.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchX()) : kDefaultDpi;
    return dpi > 0 ? dpi : kDefaultDpi;
}

// A PixelBox's right and bottom are the edges past its last pixel, so width and height are plain
// differences: {10, 20, 110, 60} becomes a 100 x 40 rectangle at (10, 20).
QRect toQRect(const PixelBox& box) {
    return QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

// Adds the width to the left edge rather than using QRect::right(), which is one pixel short of
// it, so toBox(toQRect(b)) gives back b.
PixelBox toBox(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Left gives 1, right gives 2 and middle gives 4 for mouse_.press. Any other button, such as back
// or forward, gives 0, and press receives it as it is.
int buttonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// A bit mask for MouseDown: Shift is 1, Control is 2 and Alt is 4, so Control+Shift gives 3. Other
// modifiers add nothing.
int shiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

// Moves a window with the mouse until every button is up, for when no window manager does it.
// Mouse events meant for the window's widgets are taken while it runs, so nothing is clicked.
class MouseMove final : public QObject {
public:
    // The window's position and the cursor's are taken together, so that every later move only
    // adds the cursor's offset from where it started.
    MouseMove(QWidget* window, QPoint cursor)
        : window_(window), startCursor_(cursor), startWindow_(window->pos()) {}

    // The filter sits on the whole application, so presses anywhere are caught, and loop_ blocks
    // in a nested loop until the buttons are up. The filter comes off only after that, so ordinary
    // input resumes only once the move has ended.
    void run() {
        qApp->installEventFilter(this);
        loop_.exec();
        qApp->removeEventFilter(this);
    }

protected:
    // Only events bound for widgets are examined; those for any other object pass on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            const auto* me = static_cast<QMouseEvent*>(event);
            // For example, if the move started with the cursor at (500, 300) and the window at
            // (100, 100), the cursor at (520, 310) puts the window at (120, 110).
            window_->move(startWindow_ + (me->globalPosition().toPoint() - startCursor_));
            // For a release, buttons() lists the buttons still held, so the loop ends only when
            // the last one comes up.
            if (me->buttons() == Qt::NoButton)
                loop_.quit();
            // Consumed, so no widget sees the motion or the release.
            return true;
        }
        // A press or a double click during the move is swallowed as well, so no control reacts to
        // it.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }

private:
    QWidget* window_;
    QEventLoop loop_;
    QPoint startCursor_;
    QPoint startWindow_;
};

} // namespace

// mouse_ is given lookups into this host rather than copies. They read controls_, which the body
// fills, so they must not be used before the constructor has finished.
QtFormHost::QtFormHost(const FormDesign& design)
    : design_(design), metrics_(metricsAt(design, screenDpi())),
      mouse_(
          design, [this](ControlId id) { return boxOf(id); },
          [this](ControlId id) { return enabled(id); }) {
    // Fonts are registered before the first designFont call, so that the family they add can
    // already be resolved.
    registerDesignFonts();
    // Closing the window does not make QApplication::exec return by itself. The close is recorded
    // in closed_ by the handler below and acted on by endIfClosed.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    window_ = std::make_unique<FormWindow>(toQColor(design.backColor),
                                           scaledPicturePixmap(design.picture, metrics_));
    window_->setOnClose([this] { closed_ = true; });
    window_->setWindowTitle(QString::fromStdU16String(design.windowText));
    // The icon also goes to the application, so other top-level windows, such as message boxes,
    // show it too. A null icon changes neither.
    const QIcon icon = pictureIcon(design.icon);
    if (!icon.isNull()) {
        window_->setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    window_->setFont(designFont(design.font, metrics_.fontHeight(design.font)));
    // A fixed size from the metrics, so the user cannot resize the window.
    window_->setFixedSize(metrics_.clientWidth(), metrics_.clientHeight());

    // Each designed control becomes one child widget, except for lines. A line is painted by the
    // window, gets no widget and skips the geometry and the map below, so control() gives null for
    // it.
    for (const ControlDesign& c : design.controls) {
        QWidget* widget = nullptr;
        switch (c.kind) {
        case ControlKind::Line: {
            const PixelLine l = metrics_.line(c);
            // A line with no designed colour is drawn in colour 0.
            window_->addLine(QLine(l.x1, l.y1, l.x2, l.y2), toQColor(c.foreColor.value_or(0)));
            continue;
        }
        case ControlKind::Image:
            widget = new FormImage(window_.get(), scaledPicturePixmap(c.picture, metrics_));
            break;
        case ControlKind::Label: {
            // The label takes the form's font when it has none of its own, and the palette's
            // button text colour when it has no fore colour.
            auto* l = new FormLabel(window_.get(), c, labelWraps(c));
            const FontDesign& font = c.font.value_or(design.font);
            l->setFont(designFont(font, metrics_.fontHeight(font)));
            l->setForeColor(c.foreColor ? toQColor(*c.foreColor)
                                        : QApplication::palette().color(QPalette::ButtonText));
            if (!c.toolTip.empty())
                l->setToolTip(QString::fromStdU16String(c.toolTip));
            // A label is kept in both maps: labels_ serves the caption and colour calls, while
            // controls_ serves the generic ones.
            labels_[c.id] = l;
            widget = l;
            break;
        }
        }
        // Geometry is in window coordinates, the same ones that mouse events and boxOf use.
        widget->setGeometry(toQRect(metrics_.box(c)));
        // An auto-size label keeps the designed left and top, and fits its caption (which it
        // holds from its design) from there.
        if (c.autoSize && labels_.count(c.id))
            labels_.at(c.id)->setCaption(QString::fromStdU16String(c.caption));
        controls_[c.id] = widget;
    }

    // Built once here. showPointer only switches the window between this cursor and the default.
    pointer_ = pictureCursor(Picture::Pointer);
    window_->setHandlers(FormWindow::Handlers{
        [this](QMouseEvent* e) { mousePressed(e); },
        [this](QMouseEvent* e) { mouseReleased(e); },
        [this](QMouseEvent* e) { showPointer(e->position().toPoint()); },
        [this](QHelpEvent* e) { return showToolTip(e); },
        [this] {
            // A modal box took the window over: nothing comes of a press it interrupted.
            mouse_.cancel();
            // accessible_ is built after these handlers are installed, so it may still be null
            // here.
            if (accessible_)
                accessible_->announceAll();
        },
    });

    for (const TimerDesign& t : design.timers) {
        // Parented to the window, so each timer is deleted with it. Nothing starts here; open and
        // setTimerEnabled start the timers.
        auto* timer = new QTimer(window_.get());
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(t.intervalMs);
        const TimerId id = t.id;
        // A tick is dropped while events_ is null, that is, before open. window_ as the context
        // ends the connection when the window goes.
        QObject::connect(timer, &QTimer::timeout, window_.get(), [this, id] {
            if (events_)
                events_->Timer(id);
        });
        timers_[t.id] = timer;
    }

    // Built last, once every widget exists, because it reads controls through control().
    accessible_ = std::make_unique<QtAccessible>(design, *this, window_.get(),
                                                 [this](ControlId id) { return control(id); });
}

// An unknown id, or a line, gives an empty PixelBox.
PixelBox QtFormHost::boxOf(ControlId control) const {
    const QWidget* w = this->control(control);
    return w ? toBox(w->geometry()) : PixelBox{};
}

// mouse_.press decides which control, if any, takes the press; the point is converted to twips for
// the handler.
void QtFormHost::mousePressed(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const auto down = mouse_.press(buttonCode(e->button()), p.x(), p.y());
    if (!down || !events_)
        return;
    // Kept for moveWithMouse, which a MouseDown handler can reach through SendMessage while the
    // button is still down. It is updated only when a control took the press and events are wired.
    pressedAt_ = e->globalPosition().toPoint();
    events_->MouseDown(down->control, down->button, shiftCode(e->modifiers()),
                       metrics_.twips(static_cast<float>(down->x)),
                       metrics_.twips(static_cast<float>(down->y)));
}

// Only a left-button release can produce a click, and mouse_.release decides whether it ends on
// the control that took the press.
void QtFormHost::mouseReleased(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    if (const auto clicked = mouse_.release(p.x(), p.y()); clicked && events_)
        events_->Click(*clicked);
}

// The same rules as the press routing decide where the custom pointer shows, including the enabled
// state of each control.
void QtFormHost::showPointer(QPoint at) {
    const bool custom = customPointerAt(
        design_, [this](ControlId id) { return boxOf(id); },
        [this](ControlId id) { return enabled(id); }, at.x(), at.y());
    // Set only when it changes: each setting is a request to the display.
    if (custom == customPointerShown_)
        return;
    customPointerShown_ = custom;
    if (custom)
        window_->setCursor(pointer_);
    else
        window_->unsetCursor();
}

// The control under the mouse is found with the press rules. Passing its geometry makes Qt hide
// the tip once the mouse leaves that control. Returning false leaves the event unhandled.
bool QtFormHost::showToolTip(QHelpEvent* e) {
    const auto id = controlTakingMouseAt(
        design_, [this](ControlId c) { return boxOf(c); }, e->pos().x(), e->pos().y());
    const QWidget* w = id ? control(*id) : nullptr;
    if (!w || w->toolTip().isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(e->globalPos(), w->toolTip(), window_.get(), w->geometry());
    return true;
}

QtFormHost::~QtFormHost() = default;

// events_ is set before the timers start and before Form_Load, so handlers may call back at once.
// The window is shown after Form_Load, so whatever the handler changes is in place for the first
// paint.
void QtFormHost::open(FormEvents& events) {
    events_ = &events;
    for (const TimerDesign& t : design_.timers)
        if (t.enabledAtCreation)
            timers_.at(t.id)->start();
    events.Form_Load();
    window_->show();
}

int QtFormHost::run(FormEvents& events) {
    open(events);
    return QApplication::exec();
}

QWidget* QtFormHost::form() const {
    return window_.get();
}

QWidget* QtFormHost::control(ControlId control) const {
    const auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : it->second;
}

QTimer* QtFormHost::timer(TimerId timer) const {
    const auto it = timers_.find(timer);
    return it == timers_.end() ? nullptr : it->second;
}

FormLabel* QtFormHost::label(ControlId control) const {
    const auto it = labels_.find(control);
    return it == labels_.end() ? nullptr : it->second;
}

// Setting what a control already shows repaints nothing and tells no reader: a poll that finds
// nothing changed sends nothing to the display.
void QtFormHost::setCaption(ControlId control, const std::u16string& text) {
    // This lookup also rejects images, which have no caption. A change is announced to screen
    // readers only when the text really differs.
    FormLabel* l = label(control);
    const QString caption = QString::fromStdU16String(text);
    if (!l || l->caption() == caption)
        return;
    l->setCaption(caption);
    accessible_->announce(control);
}

// Empty for an unknown id or for a control that is not a label.
std::u16string QtFormHost::caption(ControlId control) const {
    const FormLabel* l = label(control);
    return l ? l->caption().toStdU16String() : std::u16string();
}

void QtFormHost::setToolTip(ControlId control, const std::u16string& text) {
    QWidget* w = this->control(control);
    const QString tip = QString::fromStdU16String(text);
    if (!w || w->toolTip() == tip)
        return;
    w->setToolTip(tip);
    accessible_->announce(control);
}

std::u16string QtFormHost::toolTip(ControlId control) const {
    const QWidget* w = this->control(control);
    return w ? w->toolTip().toStdU16String() : std::u16string();
}

// A colour change repaints the label but announces nothing.
void QtFormHost::setForeColor(ControlId control, Color color) {
    FormLabel* l = label(control);
    if (!l || l->foreColor() == toQColor(color))
        return;
    l->setForeColor(toQColor(color));
}

// 0 for anything that is not a label.
Color QtFormHost::foreColor(ControlId control) const {
    const FormLabel* l = label(control);
    return l ? fromQColor(l->foreColor()) : 0;
}

// An unknown id, or no change, returns before the announcement and the pointer refresh.
void QtFormHost::setEnabled(ControlId control, bool enabled) {
    QWidget* w = this->control(control);
    if (!w || w->isEnabled() == enabled)
        return;
    w->setEnabled(enabled);
    accessible_->announce(control);
    // The pointer over it shows what it is now.
    if (window_->isVisible() && window_->underMouse())
        showPointer(window_->mapFromGlobal(QCursor::pos()));
}

bool QtFormHost::enabled(ControlId control) const {
    const QWidget* w = this->control(control);
    return w && w->isEnabled();
}

// Queued, so the click runs only after the current handler has returned to an event loop. The
// checks run at that time, not when the click was posted.
void QtFormHost::postClick(ControlId control) {
    // As a mouse click: from the event loop, to an enabled label, and never past a modal box.
    QMetaObject::invokeMethod(
        window_.get(),
        [this, control] {
            if (events_ && enabled(control) && acceptsInput())
                events_->Click(control);
        },
        Qt::QueuedConnection);
}

bool QtFormHost::acceptsInput() const {
    return QApplication::activeModalWidget() == nullptr;
}

// Stopping a timer that is already stopped does nothing; an unknown id is ignored.
void QtFormHost::setTimerEnabled(TimerId timer, bool on) {
    QTimer* t = this->timer(timer);
    if (!t)
        return;
    if (!on)
        t->stop();
    else if (!t->isActive()) // start() on a running timer would restart its period
        t->start();
}

bool QtFormHost::timerEnabled(TimerId timer) const {
    const QTimer* t = this->timer(timer);
    return t && t->isActive();
}

// exec runs a nested event loop, so timers and other events keep being delivered while the box is
// open.
void QtFormHost::messageBox(const std::u16string& text,
                            const std::optional<std::u16string>& title) {
    // No title of its own: the application's title, which is the window's text.
    const QString caption = QString::fromStdU16String(title.value_or(design_.windowText));
    QMessageBox box(QMessageBox::NoIcon, caption, QString::fromStdU16String(text), QMessageBox::Ok,
                    window_.get());
    // Plain text, so markup characters in the message are shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // The window may have been closed while the box was up.
    endIfClosed();
}

void QtFormHost::doEvents() {
    // Posted events, such as a queued postClick, are delivered first, and then everything else
    // that is pending.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    endIfClosed();
}

void QtFormHost::waitForEvents() {
    // Blocks until at least one event arrives, then handles what is there.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    endIfClosed();
}

void QtFormHost::endIfClosed() {
    // The window was closed from outside while a handler waited in here. The handler would
    // wait for a window that is gone, perhaps for ever once polling has stopped: the process
    // ends with its window, and the rest of the handler does not run.
    if (closed_)
        endProcess();
}

// Blocks the GUI thread: nothing is painted and no event is handled meanwhile. A value of zero or
// less returns at once.
void QtFormHost::sleep(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void QtFormHost::endProcess() {
    // std::_Exit runs no destructors and no atexit handlers, and does not flush stdio buffers.
    std::_Exit(0);
}

void QtFormHost::hideFromTaskbar() {
    // Qt::Tool already keeps the window out of most task lists; the state atoms make it explicit.
    skipTaskbar(window_.get());
}

std::u16string QtFormHost::executableFolder() const {
    return QCoreApplication::applicationDirPath().toStdU16String();
}

char16_t QtFormHost::pathSeparator() const {
    return u'/';
}

// The same figure serves both axes.
float QtFormHost::twipsPerPixelX() const {
    return metrics_.twipsPerPixel();
}

float QtFormHost::twipsPerPixelY() const {
    return metrics_.twipsPerPixel();
}

float QtFormHost::windowWidthTwips() const {
    return metrics_.twips(static_cast<float>(window_->width()));
}

float QtFormHost::windowHeightTwips() const {
    return metrics_.twips(static_cast<float>(window_->height()));
}

// winId gives the window a native handle if it has none; a 0 is reported as having no handle.
std::optional<WindowHandle> QtFormHost::windowHandle() const {
    const WId id = window_->winId();
    if (id == 0)
        return std::nullopt;
    return static_cast<WindowHandle>(id);
}

bool QtFormHost::isOurWindow(WindowHandle window) const {
    const auto own = windowHandle();
    return own && *own == window;
}

RegionHandle QtFormHost::CreateRoundRectRgn(int left, int top, int right, int bottom,
                                            int ellipseWidth, int ellipseHeight) {
    // Handles count up from a non-zero start, and SetWindowRgn reads 0 as "no region", so a handle
    // made here is never taken for that.
    const RegionHandle handle = nextRegion_++;
    regions_[handle] = RoundRect{left, top, right, bottom, ellipseWidth, ellipseHeight};
    return handle;
}

// Win32-style results: 1 for success and 0 for failure, which includes another window or an
// unknown handle.
int QtFormHost::SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw) {
    if (!isOurWindow(window))
        return 0;
    if (region == 0) {
        window_->clearMask();
        return 1;
    }
    const auto it = regions_.find(region);
    if (it == regions_.end())
        return 0;
    const RoundRect r = it->second;
    // Once erased, the same handle fails on a second call.
    regions_.erase(it); // the window owns it now

    // color0 pixels are cut out of the window and color1 pixels are kept. The window starts fully
    // cut out, and each row's span is filled back in.
    QBitmap mask(window_->size());
    mask.fill(Qt::color0);
    {
        // The painter is scoped so that painting ends before the bitmap is used as the mask.
        QPainter p(&mask);
        for (const RowSpan& row :
             roundRectRows(r.left, r.top, r.right, r.bottom, r.ellipseWidth, r.ellipseHeight))
            if (row.right > row.left)
                p.fillRect(QRect(row.left, row.y, row.right - row.left, 1), Qt::color1);
    }
    window_->setMask(mask);
    if (redraw)
        window_->update();
    return 1;
}

bool QtFormHost::ReleaseCapture() {
    // Releases a grab held by any widget of this application, not only by this window; the result
    // is always true.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    return true;
}

std::intptr_t QtFormHost::SendMessage(WindowHandle window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t) {
    // The only message handled is the caption-drag press on this window; anything else returns 0
    // and does nothing.
    if (!isOurWindow(window) || message != wm::kNcLButtonDown || wParam != wm::kHtCaption)
        return 0;
    moveWithMouse();
    return 0;
}

void QtFormHost::moveWithMouse() {
    // With no button held the press is already over, so no move starts.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        return;
    QWindow* handle = window_->windowHandle();
    // The window manager's own move is preferred. MouseMove runs only when that is unavailable or
    // refused, following the mouse from the recorded press or, failing that, from the cursor.
    if (handle && handle->startSystemMove())
        return;
    MouseMove(window_.get(), pressedAt_.value_or(QCursor::pos())).run();
}

} // namespace vc
