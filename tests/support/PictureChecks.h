// Checks on what a window draws, shared by both toolkits' tests: whether a part of the window
// shows the design's picture scaled to the window's DPI, and whether a command label sits on its
// button in the picture. An image is anything with width(), height() and rgb(x, y) giving
// 0x00RRGGBB, black outside it.
#pragma once

#include "platform/FormDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vc::test {

template <typename Image> int greyAt(const Image& image, int x, int y) {
    const std::uint32_t p = image.rgb(x, y);
    return (int(p & 0xFF) + int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF)) / 3;
}

// The reference's colour at a point between its pixels, mixed from the four around it.
template <typename Image> std::uint32_t mixedAt(const Image& image, double x, double y) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    std::uint32_t out = 0;
    for (const int shift : {0, 8, 16}) {
        const auto c = [&](int px, int py) { return double((image.rgb(px, py) >> shift) & 0xFF); };
        const double top = c(x0, y0) * (1 - fx) + c(x0 + 1, y0) * fx;
        const double bottom = c(x0, y0 + 1) * (1 - fx) + c(x0 + 1, y0 + 1) * fx;
        out |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
    }
    return out;
}

// The share of a box's pixels that look like the reference scaled by scale (shot pixels per
// reference pixel): each is compared with the reference at the point it scales from, pixel
// centre to pixel centre, both smoothed (as Qt and most scalers blend neighbours) and as the
// nearest pixel (as GDI's halftone keeps a sharp picture sharp). Scalers place their filters a
// little differently (Wine's halftone lands half a source pixel off at 200 %), so the best of the
// picture as it is and moved by one pixel either way counts; a layout that is off is off by more.
template <typename Image, typename Reference>
double likeScaled(const Image& shot, const Reference& reference, double scale, PixelBox box) {
    const auto matches = [](std::uint32_t a, std::uint32_t b) {
        int worst = 0;
        for (const int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return worst <= 48;
    };
    double best = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int alike = 0, all = 0;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) {
                    const double rx = (x + dx + 0.5) / scale - 0.5;
                    const double ry = (y + dy + 0.5) / scale - 0.5;
                    const std::uint32_t a = shot.rgb(x, y);
                    const std::uint32_t nearest = reference.rgb(static_cast<int>(std::lround(rx)),
                                                                static_cast<int>(std::lround(ry)));
                    ++all;
                    if (matches(a, mixedAt(reference, rx, ry)) || matches(a, nearest))
                        ++alike;
                }
            if (all > 0)
                best = std::max(best, static_cast<double>(alike) / all);
        }
    return best;
}

// With no caption drawn, a command label is on its button when the button's grey rim runs close
// around the label's box on every side (within limit pixels of it) and nowhere across it. Empty
// when it is; otherwise what is wrong.
template <typename Image> std::string onItsButton(const Image& shot, PixelBox box, int limit) {
    // The rim is grey 164 in the picture; the button's face and the panel are 226 and lighter.
    constexpr int kRim = 200;
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    for (int x = box.left; x < box.right; ++x)
        if (greyAt(shot, x, cy) <= kRim)
            return "something dark across the box at x " + std::to_string(x);
    for (int y = box.top; y < box.bottom; ++y)
        if (greyAt(shot, cx, y) <= kRim)
            return "something dark across the box at y " + std::to_string(y);
    struct Side {
        const char* name;
        int x, y, dx, dy;
    };
    for (const Side side :
         {Side{"left", box.left - 1, cy, -1, 0}, Side{"right", box.right, cy, 1, 0},
          Side{"above", cx, box.top - 1, 0, -1}, Side{"below", cx, box.bottom, 0, 1}}) {
        bool found = false;
        for (int i = 0; i < limit && !found; ++i)
            found = greyAt(shot, side.x + i * side.dx, side.y + i * side.dy) <= kRim;
        if (!found)
            return "no rim within " + std::to_string(limit) + " pixels " + side.name;
    }
    return {};
}

// Each line of the design drawn at 96 DPI from its first end point to its last, both included, in
// its colour, one pixel high, and nothing of it beyond its ends. Empty when every line is so;
// otherwise the first thing wrong.
template <typename Image> std::string linesAsDesigned(const Image& shot, const FormDesign& design) {
    int lines = 0;
    for (const ControlDesign& c : design.controls) {
        if (c.kind != ControlKind::Line)
            continue;
        ++lines;
        const Color colour = c.foreColor.value_or(0);
        const std::uint32_t want = (std::uint32_t{redOf(colour)} << 16) |
                                   (std::uint32_t{greenOf(colour)} << 8) | blueOf(colour);
        const int y = c.y1 / 15, x1 = c.x1 / 15, x2 = c.x2 / 15;
        const std::string name = c.name;
        const auto where = [](int x, int at) {
            return std::to_string(x) + "," + std::to_string(at);
        };
        for (int x = x1; x <= x2; ++x)
            if (shot.rgb(x, y) != want)
                return name + " not drawn at " + where(x, y);
        if (shot.rgb(x1 - 1, y) == want)
            return name + " drawn before its first end, at " + where(x1 - 1, y);
        if (shot.rgb(x2 + 1, y) == want)
            return name + " drawn past its last end, at " + where(x2 + 1, y);
        for (const int off : {-1, 1})
            if (shot.rgb((x1 + x2) / 2, y + off) == want)
                return name + " more than one pixel high, at " + where((x1 + x2) / 2, y + off);
    }
    return lines > 0 ? std::string() : "no lines in the design";
}

} // namespace vc::test
