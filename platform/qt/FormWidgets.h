// The widgets that draw a form: the window with its background and lines, labels that draw only
// their text, and images. Labels and images get the mouse as the window's own controls would.
#pragma once

#include "platform/FormDesign.h"

#include <QColor>
#include <QLine>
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Line {
        QLine line;
        QColor color;
    };
    QColor backColor_;
    QPixmap picture_;
    std::vector<Line> lines_;
    std::function<void()> onClose_;
};

class FormLabel final : public QWidget {
public:
    // onClick runs for a left press and release on the enabled label; null for no handler.
    FormLabel(QWidget* parent, const ControlDesign& design, std::function<void()> onClick);

    void setCaption(const QString& text);
    const QString& caption() const { return caption_; }
    void setForeColor(QColor color);
    QColor foreColor() const;
    Qt::Alignment textAlignment() const { return alignment_; }
    bool wordWrap() const { return wordWrap_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToCaption();

    QString caption_;
    Qt::Alignment alignment_;
    bool wordWrap_;
    bool autoSize_;
    std::function<void()> onClick_;
    bool pressed_ = false;
};

class FormImage final : public QWidget {
public:
    // onMouseDown gets every button press inside the box; null for no handler.
    FormImage(QWidget* parent, QPixmap picture, std::function<void(QMouseEvent*)> onMouseDown);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    std::function<void(QMouseEvent*)> onMouseDown_;
};

// Colours of the 0x00BBGGRR kind.
QColor toQColor(Color color);
Color fromQColor(QColor color);

} // namespace vc
