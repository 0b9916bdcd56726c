// Decodes the first frame of a GIF (87a or 89a) into 32-bit pixels. Windows has no GIF decoder
// short of OLE or WIC; the window's face is one small GIF, so a decoder of our own is lighter.
// Portable: no Windows header, so it is tested natively too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vc::gif {

struct Image {
    int width = 0;
    int height = 0;
    // Row by row from the top, 0xAARRGGBB; alpha is 0 where the frame is transparent or does
    // not cover the logical screen, else 255.
    std::vector<std::uint32_t> pixels;
};

// Images larger than this many pixels are refused rather than allocated.
inline constexpr std::size_t kMaxPixels = std::size_t{1} << 24;

// None when the data is not a GIF, has no frame or no colour table, or is too large. A frame
// whose compressed data stops early keeps the pixels decoded so far (as browsers show it).
std::optional<Image> decode(std::span<const std::byte> data);

} // namespace vc::gif
