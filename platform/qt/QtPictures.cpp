// The design's pictures, icons, pointer and fonts as Qt objects, from the compiled-in resources.
#include "platform/qt/QtPictures.h"

#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QString>

#include <algorithm>

// Resources of a static library are registered by hand, from the global namespace.
static void initDesignResources() {
    Q_INIT_RESOURCE(vc_assets);
}

namespace vc {

namespace {

void ensureResources() {
    // A function-local static is initialised once, on first call, even from several threads, so
    // the resources are registered a single time.
    static const bool done = (initDesignResources(), true);
    (void)done;
}

// None gives an empty path, which callers read as "no picture".
QString resourcePath(Picture picture) {
    switch (picture) {
    case Picture::WindowBackground:
        return QStringLiteral(":/vc/window.gif");
    case Picture::AppIcon:
        return QStringLiteral(":/vc/app.ico");
    case Picture::Logo:
        return QStringLiteral(":/vc/logo.ico");
    case Picture::Pointer:
        return QStringLiteral(":/vc/pointer.ico");
    case Picture::None:
        break;
    }
    return {};
}

// An icon file holds several images; take the deepest of the largest size.
QImage deepestImage(const QString& path) {
    QImageReader reader(path);
    QImage best;
    int bestDepth = -1;
    int bestArea = -1;
    // A reader that reports no image count still gets one read. A failed jump ends the search,
    // while an unreadable image is only skipped.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        bool ok = false;
        // The depth the reader records under this key is preferred; without it, the decoded
        // image's own depth is used.
        int depth = image.text(QStringLiteral("_q_icoOrigDepth")).toInt(&ok);
        if (!ok)
            depth = image.depth();
        const int area = image.width() * image.height();
        // Size comes first and depth breaks ties, so a 32x32 image at 8 bits beats a 16x16 one at
        // 32 bits.
        if (area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = image;
            bestDepth = depth;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

void registerDesignFonts() {
    static const bool done = [] {
        // Only the regular face: Qt's synthetic bold of it is closer to Tahoma Bold on Windows
        // than the package's own bold face.
        const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (QFile::exists(tahoma))
            QFontDatabase::addApplicationFont(tahoma);
        return true;
    }();
    (void)done;
}

// Only the family, the size and a bold weight of 700 or more carry over. Italic, underline and
// strike-out are always off, and the size is at least 1 pixel.
QFont designFont(const FontDesign& design, int pixelHeight) {
    QFont font(QString::fromStdU16String(design.family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, pixelHeight));
    font.setWeight(design.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QPixmap picturePixmap(Picture picture) {
    ensureResources();
    const QString path = resourcePath(picture);
    if (path.isEmpty())
        return {};
    // The background is a single image and is loaded directly; the icon files go through
    // deepestImage.
    if (picture == Picture::WindowBackground)
        return QPixmap(path);
    return QPixmap::fromImage(deepestImage(path));
}

QPixmap scaledPicturePixmap(Picture picture, const FormMetrics& metrics) {
    const QPixmap designed = picturePixmap(picture);
    if (designed.isNull())
        return designed;
    const QSize size(metrics.pictureLength(designed.width()),
                     metrics.pictureLength(designed.height()));
    // Returned unscaled when the size is the same, or when the metrics give an empty size.
    if (size == designed.size() || size.isEmpty())
        return designed;
    return designed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon pictureIcon(Picture picture) {
    ensureResources();
    const QString path = resourcePath(picture);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QCursor pictureCursor(Picture picture) {
    const QPixmap pixmap = picturePixmap(picture);
    if (pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    // The hot spot is the centre, for example (16, 16) for a 32x32 icon.
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace vc
