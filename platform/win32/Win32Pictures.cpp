// The face, icons and pointer from the program's resources.
#include "platform/win32/Win32Pictures.h"

#include "platform/win32/WicPicture.h"

#include <span>

namespace vc::win32 {

namespace {

// Returns an empty span when the resource cannot be found, loaded or locked. Otherwise the span
// covers SizeofResource bytes of the module's mapped data.
std::span<const std::byte> resourceData(HINSTANCE instance, int id, LPCWSTR type) {
    HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    if (!info)
        return {};
    // Resources stay mapped with the module: nothing to free.
    HGLOBAL loaded = ::LoadResource(instance, info);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const std::byte*>(data), ::SizeofResource(instance, info)};
}

} // namespace

FacePicture loadFace(HINSTANCE instance, int id, Color backColor) {
    FacePicture face;
    const auto data = resourceData(instance, id, MAKEINTRESOURCEW(10)); // RT_RCDATA
    face.bitmap = decodePicture(data, backColor, face.size);
    return face;
}

UniqueIcon loadIcon(HINSTANCE instance, int id, int size) {
    return UniqueIcon(static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

// A size of 0 or less falls back to 32 pixels. GetIconInfo hands back bitmaps that the caller must
// delete, so they are wrapped at once. Hot spot example: a 32×32 colour icon has a 32-high mask,
// giving (16, 16). A monochrome 32-pixel icon has a 64-high mask, so the height is halved to 32,
// again giving (16, 16).
UniqueCursor pointerFromIcon(HINSTANCE instance, int id, int size) {
    const UniqueIcon icon = loadIcon(instance, id, size > 0 ? size : 32);
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon.get(), &info))
        return {};
    const UniqueBitmap mask(info.hbmMask);
    const UniqueBitmap colour(info.hbmColor);
    BITMAP bm{};
    ::GetObjectW(info.hbmMask, sizeof bm, &bm);
    // A monochrome icon's mask holds both halves, one above the other.
    const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    // With fIcon FALSE, CreateIconIndirect builds a cursor that uses the hot spot set below.
    info.fIcon = FALSE;
    info.xHotspot = static_cast<DWORD>(bm.bmWidth / 2);
    info.yHotspot = static_cast<DWORD>(height / 2);
    return UniqueCursor(::CreateIconIndirect(&info));
}

} // namespace vc::win32
