// The design's pictures from the program's own resources: the window's face, decoded by Windows
// Imaging Component, the icons, and the pointer made from an icon.
#pragma once

#include "platform/FormDesign.h"
#include "platform/win32/Win32GdiHandles.h"

namespace vc::win32 {

// The window's face as designed, at the pictures' DPI.
struct FacePicture {
    UniqueBitmap bitmap;
    SIZE size{};
};

// The face in resource id, its transparent parts filled with the back colour; empty when it is
// missing or cannot be decoded.
FacePicture loadFace(HINSTANCE instance, int id, Color backColor);
UniqueIcon loadIcon(HINSTANCE instance, int id, int size);
// An icon carries no hot spot; as a pointer its hot spot is its centre. It is made at the size
// of the system's own pointers (size pixels), which grows with the DPI.
UniqueCursor pointerFromIcon(HINSTANCE instance, int id, int size);

} // namespace vc::win32
