// The window drawn with GDI, off screen first: back colour, face, logo, lines, captions.
#include "platform/win32/Win32Painting.h"

#include "platform/win32/WideText.h"
#include "window/ControlRules.h"

#include <string>

namespace vc::win32 {

namespace {

// DT_NOPREFIX makes '&' draw as itself rather than underlining the next letter. Wrapping labels
// break at words inside their box; others stay on one line. For example, a centred label that does
// not wrap gets DT_NOPREFIX | DT_TOP | DT_CENTER | DT_SINGLELINE.
UINT textFlags(const ControlState& c) {
    UINT flags = DT_NOPREFIX | DT_TOP;
    flags |= c.design->alignment == Alignment::Centre ? DT_CENTER : DT_LEFT;
    flags |= labelWraps(*c.design) ? DT_WORDBREAK : DT_SINGLELINE;
    return flags;
}

// Empty captions draw nothing. The control's font stays selected only until this function returns.
void drawLabel(HDC dc, const ControlState& c) {
    if (c.caption.empty())
        return;
    SelectedObject font(dc, c.font);
    const std::wstring text = toWide(c.caption);
    const int length = static_cast<int>(text.size());
    const UINT flags = textFlags(c);
    RECT box = c.box;
    // Disabled labels take two passes with the same flags: the light copy at (1,1), then the
    // shadow-grey text at the box through the shared DrawTextW below. Enabled labels use their
    // fore colour, or the system's button-text colour when they have none.
    if (!c.enabled) {
        // Engraved, as disabled labels look: a light copy a pixel lower right, grey on top.
        RECT light = box;
        ::OffsetRect(&light, 1, 1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_3DHILIGHT));
        ::DrawTextW(dc, text.c_str(), length, &light, flags);
        ::SetTextColor(dc, ::GetSysColor(COLOR_3DSHADOW));
    } else {
        ::SetTextColor(dc, c.foreColor ? static_cast<COLORREF>(*c.foreColor)
                                       : ::GetSysColor(COLOR_BTNTEXT));
    }
    ::DrawTextW(dc, text.c_str(), length, &box, flags);
}

// The pen is declared before the selection, so the old pen is put back before this one is deleted.
// With no fore colour the value is 0, which is black as a COLORREF.
void drawLine(HDC dc, const ControlState& c, const FormMetrics& metrics) {
    const COLORREF colour = static_cast<COLORREF>(c.foreColor.value_or(0));
    const UniquePen pen(::CreatePen(PS_SOLID, 1, colour));
    SelectedObject selected(dc, pen.get());
    const PixelLine l = metrics.line(*c.design);
    ::MoveToEx(dc, l.x1, l.y1, nullptr);
    ::LineTo(dc, l.x2, l.y2);
    // LineTo leaves out the end point; a line control shows both ends.
    ::SetPixel(dc, l.x2, l.y2, colour);
}

// When the metrics leave both sides unchanged, the picture is copied one to one. Otherwise it is
// stretched with HALFTONE, and the brush origin is reset after choosing that mode, as StretchBlt
// requires.
void drawFace(HDC dc, HDC target, const FacePicture& face, const FormMetrics& metrics) {
    UniqueMemoryDc source(::CreateCompatibleDC(target));
    SelectedObject selected(source.get(), face.bitmap.get());
    const int w = metrics.pictureLength(face.size.cx);
    const int h = metrics.pictureLength(face.size.cy);
    if (w == face.size.cx && h == face.size.cy) {
        ::BitBlt(dc, 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
        return;
    }
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchBlt(dc, 0, 0, w, h, source.get(), 0, 0, face.size.cx, face.size.cy, SRCCOPY);
}

} // namespace

// The box is measured on the screen's DC with the label's own font. DT_CALCRECT only grows the
// empty rectangle at left/top and draws nothing. If the screen DC cannot be had, the box stays as
// it was.
void fitToCaption(ControlState& c) {
    if (!c.design->autoSize)
        return;
    WindowDc dc(nullptr);
    if (!dc)
        return;
    SelectedObject font(dc.get(), c.font);
    const std::wstring text = toWide(c.caption);
    RECT r{c.box.left, c.box.top, c.box.left, c.box.top};
    ::DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    c.box.right = r.right;
    c.box.bottom = r.bottom;
}

// The whole client area is drawn into a memory bitmap, but only the dirty rectangle is copied to
// target. A zero-sized client area, or a failed DC or bitmap, leaves target untouched.
void paintForm(HDC target, const RECT& dirty, const RECT& client, const FormState& form,
               const FacePicture& face, const DpiLook& look) {
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return;
    // Drawn off screen first, so labels never flicker over the picture.
    UniqueMemoryDc dc(::CreateCompatibleDC(target));
    UniqueBitmap buffer(::CreateCompatibleBitmap(target, width, height));
    if (!dc || !buffer)
        return;
    // Declared after buffer, so the bitmap is deselected before it is deleted.
    SelectedObject selectedBuffer(dc.get(), buffer.get());

    const UniqueHandle<GdiObjectTraits<HBRUSH>> back(
        ::CreateSolidBrush(static_cast<COLORREF>(form.design.backColor)));
    ::FillRect(dc.get(), &client, back.get());
    if (face.bitmap)
        drawFace(dc.get(), target, face, form.metrics);

    ::SetBkMode(dc.get(), TRANSPARENT);
    // Controls are drawn in list order, so later ones cover earlier ones. An image draws only the
    // logo, and only when it was loaded, as a logoSize square at the box's top left.
    for (const auto& c : form.controls) {
        switch (c.design->kind) {
        case ControlKind::Image:
            if (c.design->picture == Picture::Logo && look.logo)
                ::DrawIconEx(dc.get(), c.box.left, c.box.top, look.logo.get(), look.logoSize,
                             look.logoSize, 0, nullptr, DI_NORMAL);
            break;
        case ControlKind::Line:
            drawLine(dc.get(), c, form.metrics);
            break;
        case ControlKind::Label:
            drawLabel(dc.get(), c);
            break;
        }
    }
    ::BitBlt(target, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top,
             dc.get(), dirty.left, dirty.top, SRCCOPY);
}

} // namespace vc::win32
