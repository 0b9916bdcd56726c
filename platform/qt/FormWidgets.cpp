// The widgets that draw a form on Qt: the window (which takes every mouse event), labels and
// images.
#include "platform/qt/FormWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace vc {

namespace {

// The engraved look of a disabled label: a light copy one pixel down and right, the shadow on top.
const QColor kDisabledLight(255, 255, 255);
const QColor kDisabledShadow(128, 128, 128);

} // namespace

QColor toQColor(Color color) {
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

Color fromQColor(QColor color) {
    return rgb(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
               static_cast<std::uint8_t>(color.blue()));
}

FormWindow::FormWindow(QColor backColor, QPixmap picture)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool), backColor_(backColor),
      picture_(std::move(picture)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Moves without a button too: the pointer follows the control it is over.
    setMouseTracking(true);
}

bool FormWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        if (handlers_.toolTip && handlers_.toolTip(static_cast<QHelpEvent*>(event)))
            return true;
        event->ignore();
        return true;
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked: {
        const bool handled = QWidget::event(event);
        if (handlers_.blockedChanged)
            handlers_.blockedChanged();
        return handled;
    }
    default:
        return QWidget::event(event);
    }
}

void FormWindow::mousePressEvent(QMouseEvent* event) {
    if (handlers_.press)
        handlers_.press(event);
}

void FormWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (handlers_.release)
        handlers_.release(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
    if (handlers_.move)
        handlers_.move(event);
}

void FormWindow::addLine(QLine line, QColor color) {
    lines_.push_back(Line{line, color});
}

void FormWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), backColor_);
    if (!picture_.isNull())
        p.drawPixmap(0, 0, picture_);
    for (const auto& l : lines_) {
        // A line control shows both of its end points; a flat cap would leave out the last.
        p.setPen(QPen(l.color, 1, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(l.line);
    }
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // Closed from outside (window manager, logoff): the process ends with its only window. The
    // outer loop ends at once; a handler waiting for events is ended by the host.
    event->accept();
    if (onClose_)
        onClose_();
    QCoreApplication::quit();
}

FormLabel::FormLabel(QWidget* parent, const ControlDesign& design, bool wraps)
    : QWidget(parent), caption_(QString::fromStdU16String(design.caption)),
      alignment_((design.alignment == Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft) |
                 Qt::AlignTop),
      wordWrap_(wraps), autoSize_(design.autoSize) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledShadow);
    pal.setColor(QPalette::Disabled, QPalette::Light, kDisabledLight);
    setPalette(pal);
    foreColor_ = pal.color(QPalette::Active, QPalette::WindowText);
}

void FormLabel::setCaption(const QString& text) {
    caption_ = text;
    if (autoSize_)
        fitToCaption();
    update();
}

void FormLabel::setForeColor(QColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, color);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, color);
    setPalette(pal);
    foreColor_ = color;
    update();
}

QColor FormLabel::foreColor() const {
    return foreColor_;
}

void FormLabel::fitToCaption() {
    // One line, keeping left and top.
    const QFontMetrics fm(font());
    const int width =
        std::max(fm.horizontalAdvance(caption_), fm.boundingRect(caption_).right() + 1);
    resize(std::max(0, width), fm.height());
}

void FormLabel::paintEvent(QPaintEvent*) {
    if (caption_.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    const int flags = static_cast<int>(alignment_) | (wordWrap_ ? Qt::TextWordWrap : 0);
    const QRect box = rect();
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        p.drawText(box, flags, caption_);
        return;
    }
    p.setPen(palette().color(QPalette::Disabled, QPalette::Light));
    p.drawText(box.translated(1, 1), flags, caption_);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(box, flags, caption_);
}

void FormLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && autoSize_)
        fitToCaption();
    QWidget::changeEvent(event);
}

FormImage::FormImage(QWidget* parent, QPixmap picture)
    : QWidget(parent), picture_(std::move(picture)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FormImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

} // namespace vc
