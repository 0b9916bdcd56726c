// The design's pictures and fonts as Qt objects. The pictures are compiled into the program, so
// it needs no file beside it.
#pragma once

#include "platform/FormDesign.h"

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace vc {

// Registers the fonts that the designs name and Debian ships outside fontconfig's reach. Once per
// process; a missing file leaves Qt's own substitute in place.
void registerDesignFonts();

// A design font sized for the screen: points are turned into pixels at the DPI that the given
// twips per pixel stand for, as the Windows build does.
QFont designFont(const FontDesign& design, float twipsPerPixel);

// The picture as designed: the background, the logo's deepest image. Null for None or when the
// picture cannot be read.
QPixmap picturePixmap(Picture picture);
// The picture as drawn on a screen of the given twips per pixel. The pictures are drawn for the
// design's DPI; on another screen they are scaled as the twips are, as the Windows build does, so
// that the labels stay on the picture's buttons and the close mark where its label is.
QPixmap scaledPicturePixmap(Picture picture, int pictureDpi, float twipsPerPixel);
// Every image of an icon file.
QIcon pictureIcon(Picture picture);
// An icon used as the mouse pointer; an icon carries no hot spot, so it is the centre.
QCursor pictureCursor(Picture picture);

} // namespace vc
