// A window's design as data: written once in window/, rendered by each toolkit adapter.
// Geometry is in twips (15 per pixel at 96 DPI); colours are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vc {

using Color = std::uint32_t;
using ControlId = int;
using TimerId = int;

constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr std::uint8_t redOf(Color c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t greenOf(Color c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t blueOf(Color c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

enum class ControlKind { Label, Image, Line };
enum class Alignment { Left, Centre };

// The pictures a design can name; each adapter maps them to its compiled-in resources.
enum class Picture { None, WindowBackground, AppIcon, Logo, Pointer };

// A box in a toolkit's pixels: left and top inside, right and bottom outside.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PixelBox&) const = default;
};

struct FontDesign {
    std::u16string family;
    float points = 8.25f;
    int weight = 400; // 400 regular, 700 bold
    int charset = 0;
};

struct ControlDesign {
    ControlId id = 0;
    const char* name = "";
    ControlKind kind = ControlKind::Label;
    // Box of a label or image, in twips.
    int left = 0, top = 0, width = 0, height = 0;
    // End points of a line, in twips.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::u16string caption;
    std::u16string toolTip;
    std::optional<Color> foreColor; // none: the system's button-text colour
    std::optional<FontDesign> font; // none: the window's font
    Alignment alignment = Alignment::Left;
    bool transparent = true;
    bool autoSize = false; // fit the box to the caption on one line, keeping left and top
    bool wordWrap = true;  // only when autoSize is off
    bool customPointer = false;
    Picture picture = Picture::None;
    bool handlesClick = false;
    bool handlesMouseDown = false;
    // A screen reader reads its changes out unasked, politely (a live region).
    bool liveRegion = false;
};

struct TimerDesign {
    TimerId id = 0;
    const char* name = "";
    int intervalMs = 0;
    bool enabledAtCreation = false;
};

struct FormDesign {
    const char* name = "";
    std::u16string windowText;
    int clientWidth = 0, clientHeight = 0; // twips
    Color backColor = 0;
    Picture picture = Picture::None;
    Picture icon = Picture::None;
    // The DPI the pictures are drawn for; at another, the toolkits scale them as they scale the
    // twips.
    int pictureDpi = 96;
    FontDesign font;
    std::vector<ControlDesign> controls;
    std::vector<TimerDesign> timers;
    // What a screen reader reads, in this order; controls left out are decoration.
    std::vector<ControlId> readingOrder;

    const ControlDesign* control(ControlId id) const {
        for (const auto& c : controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }
    const TimerDesign* timer(TimerId id) const {
        for (const auto& t : timers)
            if (t.id == id)
                return &t;
        return nullptr;
    }
};

} // namespace vc
