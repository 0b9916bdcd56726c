/*
 * Decodes only the first image of a GIF stream onto a canvas the size of the logical screen.
 * decode reads the header and the optional global colour table through Reader, skips extension
 * blocks while keeping the transparent index from a graphic control extension, then reads the
 * first image descriptor, its optional local table and its LZW data. decompress turns that data
 * into colour indices in stream order, and rowOrder maps them onto canvas rows, undoing
 * interlacing. Reader's failure flag is sticky: a read past the end yields zeros or an empty span,
 * so several reads can be checked with one ok() call.
 */
#include "platform/win32/GifDecoder.h"

#include <array>
#include <cstring>

namespace vc::gif {

namespace {

class Reader {
public:
    explicit Reader(std::span<const std::byte> data) : data_(data) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= data_.size(); }

    // Past the end this gives 0 and clears ok_ rather than throwing, which is why callers test
    // ok() after a run of reads.
    std::uint8_t u8() {
        if (pos_ >= data_.size()) {
            ok_ = false;
            return 0;
        }
        return std::to_integer<std::uint8_t>(data_[pos_++]);
    }
    std::uint16_t u16() {
        // The low byte is read in its own statement because the operands of | are evaluated in no
        // fixed order. Little-endian: bytes 0x34 then 0x12 give 0x1234.
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }
    std::span<const std::byte> bytes(std::size_t count) {
        // Written as a subtraction because pos_ never exceeds the size, whereas pos_ + count could
        // overflow. On failure pos_ moves to the end, so atEnd() holds from then on.
        if (data_.size() - pos_ < count) {
            ok_ = false;
            pos_ = data_.size();
            return {};
        }
        const auto part = data_.subspan(pos_, count);
        pos_ += count;
        return part;
    }
    // Data sub-blocks up to their zero terminator, appended to out when given. A stream that
    // ends before the terminator keeps what it had.
    void subBlocks(std::vector<std::byte>* out) {
        for (;;) {
            const std::uint8_t size = u8();
            if (!ok_ || size == 0)
                return;
            const auto block = bytes(size);
            if (out)
                out->insert(out->end(), block.begin(), block.end());
            if (!ok_)
                return;
        }
    }

private:
    std::span<const std::byte> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

using Palette = std::vector<std::uint32_t>;

Palette readPalette(Reader& in, std::uint8_t sizeBits) {
    // Only the low three bits of the flags byte count, with N giving 2^(N+1) entries: flags 0x87
    // give 2 << 7 = 256 entries, read as 768 bytes.
    const std::size_t count = std::size_t{2} << (sizeBits & 7);
    const auto raw = in.bytes(count * 3);
    Palette palette;
    if (!in.ok())
        return palette;
    palette.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = std::to_integer<std::uint32_t>(raw[i * 3]);
        const auto g = std::to_integer<std::uint32_t>(raw[i * 3 + 1]);
        const auto b = std::to_integer<std::uint32_t>(raw[i * 3 + 2]);
        // Opaque and packed as 0xAARRGGBB: r 0x12, g 0x34, b 0x56 give 0xFF123456.
        palette.push_back(0xFF000000u | (r << 16) | (g << 8) | b);
    }
    return palette;
}

// Decodes LZW data into at most indices.size() colour indices; returns how many it produced.
// Stops quietly at the end code, at the end of the data, or at a code that cannot be valid.
std::size_t decompress(std::span<const std::byte> data, int minCodeSize,
                       std::span<std::uint8_t> indices) {
    // Each table code is stored as its prefix code plus one final byte. The stack receives one
    // decoded string in reverse order; it has one extra slot for the byte pushed in the case where
    // a code refers to the entry still being defined.
    constexpr int kMaxCodes = 4096;
    std::array<std::uint16_t, kMaxCodes> prefix{};
    std::array<std::uint8_t, kMaxCodes> suffix{};
    std::array<std::uint8_t, kMaxCodes + 1> stack{};

    // With minCodeSize 8, clear is 256 and the end code 257, codes start at 9 bits, and the first
    // new entry is 258.
    const int clear = 1 << minCodeSize;
    const int endCode = clear + 1;
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    std::uint8_t firstOfPrevious = 0;

    std::size_t produced = 0;
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t pos = 0;

    while (produced < indices.size()) {
        // Bits are taken least significant first. Fewer than codeSize bits (at most 12) are held
        // before each byte is added, so bits never passes 19 and fits in 32.
        while (bitCount < codeSize && pos < data.size()) {
            bits |= std::to_integer<std::uint32_t>(data[pos++]) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize)
            break;
        int code = static_cast<int>(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == endCode)
            break;
        // Directly after a clear there is no previous string, so no entry is added. Only a literal
        // below clear can start the output.
        if (previous < 0) {
            if (code > clear)
                break; // the first code after a clear must be a literal
            indices[produced++] = static_cast<std::uint8_t>(code);
            previous = code;
            firstOfPrevious = static_cast<std::uint8_t>(code);
            continue;
        }
        // A code beyond next is not yet defined. Once the table is full, next is 4096 and no code
        // can equal it.
        if (code > next || (code == next && next >= kMaxCodes))
            break;

        const int incoming = code;
        int depth = 0;
        if (code == next) {
            // The string being defined right now: the previous one plus its own first byte.
            stack[depth++] = firstOfPrevious;
            code = previous;
        }
        // Codes at or above clear are table entries. The walk follows prefixes back to the root
        // literal and pushes each suffix, leaving the string reversed on the stack.
        while (code >= clear) {
            stack[depth++] = suffix[static_cast<std::size_t>(code)];
            code = prefix[static_cast<std::size_t>(code)];
        }
        stack[depth++] = static_cast<std::uint8_t>(code);
        // The root byte is the first byte of the current string. It completes the new entry (the
        // previous string plus this byte) and serves the next code that refers to its own entry.
        firstOfPrevious = static_cast<std::uint8_t>(code);

        // The code size grows as next reaches the next power of two: with minCodeSize 8, next
        // reaching 512 switches to 10-bit codes.
        if (next < kMaxCodes) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = firstOfPrevious;
            ++next;
            // Once the table is full the code size stays at 12 until the encoder clears it.
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = incoming;

        // Popping restores the string's order. A string longer than the room left in indices is
        // cut off there.
        while (depth > 0 && produced < indices.size())
            indices[produced++] = stack[static_cast<std::size_t>(--depth)];
    }
    return produced;
}

// The frame rows in the order the data holds them.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Interlaced rows are stored in four passes. For height 5 the order is 0, 4, 2, 1, 3, so the
    // i-th decoded row lands on rows[i].
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

std::optional<Image> decode(std::span<const std::byte> data) {
    Reader in(data);
    const auto signature = in.bytes(6);
    // The span is empty when the stream is shorter than 6 bytes, so ok() is tested first and
    // memcmp never reads it.
    if (!in.ok() || (std::memcmp(signature.data(), "GIF87a", 6) != 0 &&
                     std::memcmp(signature.data(), "GIF89a", 6) != 0))
        return std::nullopt;

    Image image;
    image.width = in.u16();
    image.height = in.u16();
    const std::uint8_t screenFlags = in.u8();
    in.u8(); // background colour index: the canvas starts transparent, as browsers show it
    in.u8(); // pixel aspect ratio
    if (!in.ok() || image.width == 0 || image.height == 0)
        return std::nullopt;
    const std::size_t canvasPixels =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // Both factors come from 16-bit fields, so the product cannot overflow size_t before it is
    // compared with the 2^24 limit.
    if (canvasPixels > kMaxPixels)
        return std::nullopt;

    Palette global;
    if (screenFlags & 0x80) {
        global = readPalette(in, screenFlags);
        if (!in.ok())
            return std::nullopt;
    }

    int transparent = -1;
    for (;;) {
        const std::uint8_t introducer = in.u8();
        if (!in.ok())
            return std::nullopt;
        if (introducer == 0x21) {
            const std::uint8_t label = in.u8();
            std::vector<std::byte> body;
            in.subBlocks(&body);
            // In a graphic control extension, bit 0 of the first body byte flags transparency and
            // the fourth byte is the index. A later extension before the frame replaces an earlier
            // one.
            if (label == 0xF9 && body.size() >= 4) {
                const auto flags = std::to_integer<std::uint8_t>(body[0]);
                transparent = (flags & 1) ? std::to_integer<int>(body[3]) : -1;
            }
            continue;
        }
        if (introducer != 0x2C)
            return std::nullopt; // the trailer, or garbage, before any frame

        const int left = in.u16();
        const int top = in.u16();
        const int width = in.u16();
        const int height = in.u16();
        const std::uint8_t frameFlags = in.u8();
        if (!in.ok())
            return std::nullopt;
        Palette local;
        if (frameFlags & 0x80) {
            local = readPalette(in, frameFlags);
            if (!in.ok())
                return std::nullopt;
        }
        const Palette& palette = local.empty() ? global : local;
        const int minCodeSize = in.u8();
        // minCodeSize 12 would make clear 4096, past the 4096-entry tables. At 11 the codes start
        // at the 12-bit maximum.
        if (!in.ok() || palette.empty() || minCodeSize < 1 || minCodeSize > 11)
            return std::nullopt;
        const std::size_t framePixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (framePixels > kMaxPixels)
            return std::nullopt;

        std::vector<std::byte> compressed;
        in.subBlocks(&compressed);
        std::vector<std::uint8_t> indices(framePixels);
        const std::size_t produced = decompress(compressed, minCodeSize, indices);

        // Zero is transparent black, so pixels the frame does not reach keep alpha 0.
        image.pixels.assign(canvasPixels, 0);
        const std::vector<int> rows = rowOrder(height, (frameFlags & 0x40) != 0);
        std::size_t i = 0;
        for (const int row : rows) {
            const int y = top + row;
            for (int x = 0; x < width; ++x, ++i) {
                // When the data runs short, the pixels placed so far are returned as the image.
                if (i >= produced)
                    return image;
                const int index = indices[i];
                const int cx = left + x;
                // left and top come from unsigned 16-bit fields and are never negative, so only
                // the right and bottom edges need clipping. Skipped pixels stay transparent.
                if (y >= image.height || cx >= image.width || index == transparent)
                    continue;
                // An index past the table is shown black, as browsers do.
                const std::uint32_t colour = static_cast<std::size_t>(index) < palette.size()
                                                 ? palette[static_cast<std::size_t>(index)]
                                                 : 0xFF000000u;
                image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(cx)] = colour;
            }
        }
        // Any frames after the first are never read.
        return image;
    }
}

} // namespace vc::gif
