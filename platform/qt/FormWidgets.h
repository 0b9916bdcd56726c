// The widgets that draw a form: the window with its background and lines, labels that draw only
// their text, and images. The window gets every mouse event, its controls none: which control
// the mouse is over is the design's rule, not Qt's stacking, and the host applies it.
#pragma once

#include "platform/FormDesign.h"

#include <QColor>
#include <QHelpEvent>
#include <QLine>
#include <QMouseEvent>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vc {

class FormWindow final : public QWidget {
public:
    FormWindow(QColor backColor, QPixmap picture);
    void addLine(QLine line, QColor color);
    // Runs when the window is closed from outside, before the event loop is told to quit.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // What the host does with the mouse over the window, and when a modal box blocks the window
    // or lets it go. A tooltip handler shows the tip itself and says whether there was one.
    struct Handlers {
        std::function<void(QMouseEvent*)> press;
        std::function<void(QMouseEvent*)> release;
        std::function<void(QMouseEvent*)> move;
        std::function<bool(QHelpEvent*)> toolTip;
        std::function<void()> blockedChanged;
    };
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Line {
        QLine line;
        QColor color;
    };
    QColor backColor_;
    QPixmap picture_;
    std::vector<Line> lines_;
    std::function<void()> onClose_;
    Handlers handlers_;
};

class FormLabel final : public QWidget {
public:
    // wraps: whether the caption wraps within the box (the design's rule decides).
    FormLabel(QWidget* parent, const ControlDesign& design, bool wraps);

    void setCaption(const QString& text);
    const QString& caption() const { return caption_; }
    void setForeColor(QColor color);
    QColor foreColor() const;
    Qt::Alignment textAlignment() const { return alignment_; }
    bool wordWrap() const { return wordWrap_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToCaption();

    QString caption_;
    // What setForeColor() put in the palette. Asking the palette works out first whether the
    // window is active, through the style, and the status poll asks at every tick.
    QColor foreColor_;
    Qt::Alignment alignment_;
    bool wordWrap_;
    bool autoSize_;
};

class FormImage final : public QWidget {
public:
    FormImage(QWidget* parent, QPixmap picture);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// Colours of the 0x00BBGGRR kind.
QColor toQColor(Color color);
Color fromQColor(QColor color);

} // namespace vc
