// Pictures decoded by Windows Imaging Component (windowscodecs.dll, part of
// Windows since Vista and on Windows 7 as WIC 1): the platform's own decoders,
// so the program carries none.
#pragma once

#include "platform/FormDesign.h"
#include "platform/win32/Win32GdiHandles.h"

#include <cstddef>
#include <span>

namespace vc::win32 {

// The first frame of a picture held in memory (any kind WIC reads; the window's
// face is a GIF) as a top-down 32-bit DIB section, its transparent parts filled
// with back. Empty when it cannot be decoded or is larger than 16 million
// pixels; size is set only on success.
UniqueBitmap decodePicture(std::span<const std::byte> data, Color back, SIZE& size);

} // namespace vc::win32
