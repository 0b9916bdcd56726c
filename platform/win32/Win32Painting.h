// The window drawn with GDI: the back colour, the face scaled to the DPI, the logo, the lines and
// the labels' captions (engraved when disabled), off screen first so that nothing flickers.
#pragma once

#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32FormState.h"
#include "platform/win32/Win32Pictures.h"

namespace vc::win32 {

// Fits an auto-size label's box to its caption on one line, keeping its left and top.
void fitToCaption(ControlState& control);

// Paints the dirty part of a client area of the given size into target.
void paintForm(HDC target, const RECT& dirty, const RECT& client, const FormState& form,
               const FacePicture& face, const DpiLook& look);

} // namespace vc::win32
