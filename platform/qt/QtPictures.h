// The design's pictures and fonts as Qt objects. The pictures are compiled into the program, so
// it needs no file beside it.
#pragma once

#include "platform/FormDesign.h"
#include "window/FormMetrics.h"

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace vc {

// Registers the fonts that the designs name and Debian ships outside fontconfig's reach. Once per
// process; a missing file leaves Qt's own substitute in place.
void registerDesignFonts();

// A design font at a character height in pixels (FormMetrics::fontHeight).
QFont designFont(const FontDesign& design, int pixelHeight);

// The picture as designed: the background, the logo's deepest image. Null for None or when the
// picture cannot be read.
QPixmap picturePixmap(Picture picture);
// The picture as drawn at the metrics' DPI. The pictures are drawn for the design's DPI; at
// another they are scaled as the twips are, so that the labels stay on the picture's buttons and
// the close mark where its label is.
QPixmap scaledPicturePixmap(Picture picture, const FormMetrics& metrics);
// Every image of an icon file.
QIcon pictureIcon(Picture picture);
// An icon used as the mouse pointer; an icon carries no hot spot, so it is the centre.
QCursor pictureCursor(Picture picture);

} // namespace vc
