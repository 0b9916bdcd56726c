#include "platform/qt/FormWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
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

FormLabel::FormLabel(QWidget* parent, const ControlDesign& design, std::function<void()> onClick)
    : QWidget(parent), caption_(QString::fromStdU16String(design.caption)),
      alignment_((design.alignment == Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft) |
                 Qt::AlignTop),
      wordWrap_(design.wordWrap && !design.autoSize), autoSize_(design.autoSize),
      onClick_(std::move(onClick)) {
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledShadow);
    pal.setColor(QPalette::Disabled, QPalette::Light, kDisabledLight);
    setPalette(pal);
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
    update();
}

QColor FormLabel::foreColor() const {
    return palette().color(QPalette::Active, QPalette::WindowText);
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

void FormLabel::mousePressEvent(QMouseEvent* event) {
    if (!onClick_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    event->accept();
}

void FormLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!onClick_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool click = pressed_ && isEnabled() && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        onClick_();
}

void FormLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        pressed_ = false;
    if (event->type() == QEvent::FontChange && autoSize_)
        fitToCaption();
    QWidget::changeEvent(event);
}

FormImage::FormImage(QWidget* parent, QPixmap picture,
                     std::function<void(QMouseEvent*)> onMouseDown)
    : QWidget(parent), picture_(std::move(picture)), onMouseDown_(std::move(onMouseDown)) {
    setFocusPolicy(Qt::NoFocus);
}

void FormImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void FormImage::mousePressEvent(QMouseEvent* event) {
    if (!onMouseDown_) {
        event->ignore();
        return;
    }
    event->accept();
    onMouseDown_(event);
}

} // namespace vc
