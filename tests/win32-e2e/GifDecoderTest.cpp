// The window's GIF decoder against ImageMagick's decoding of the same files, and on data that
// is cut short or broken. The fixtures are made at build time (see CMakeLists.txt).
#include "platform/win32/GifDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vc::gif::decode;

std::vector<std::byte> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        bytes[i] = static_cast<std::byte>(raw[i]);
    return bytes;
}

std::string fixture(const std::string& name) {
    return std::string(VC_GIF_FIXTURES) + "/" + name;
}

class AgainstImageMagick : public ::testing::TestWithParam<const char*> {};

TEST_P(AgainstImageMagick, EveryPixelMatches) {
    const std::string name = GetParam();
    const auto gif = readBytes(fixture(name + ".gif"));
    // RGBA, 8 bits a channel, the frame flattened onto a transparent logical screen.
    const auto expected = readBytes(fixture(name + ".rgba"));
    ASSERT_FALSE(gif.empty());
    const auto image = decode(gif);
    ASSERT_TRUE(image);
    ASSERT_EQ(expected.size(), image->pixels.size() * 4) << image->width << "x" << image->height;
    int mismatches = 0;
    for (std::size_t i = 0; i < image->pixels.size() && mismatches < 5; ++i) {
        const std::uint32_t p = image->pixels[i];
        const auto r = std::to_integer<std::uint32_t>(expected[i * 4]);
        const auto g = std::to_integer<std::uint32_t>(expected[i * 4 + 1]);
        const auto b = std::to_integer<std::uint32_t>(expected[i * 4 + 2]);
        const auto a = std::to_integer<std::uint32_t>(expected[i * 4 + 3]);
        const std::uint32_t want = a == 0 ? 0 : (a << 24) | (r << 16) | (g << 8) | b;
        const std::uint32_t got = (p >> 24) == 0 ? 0 : p;
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << name << " pixel " << i % static_cast<std::size_t>(image->width) << ","
                          << i / static_cast<std::size_t>(image->width) << ": got " << std::hex
                          << got << ", want " << want;
        }
    }
}

// The window's own face; a photo (many colours, short codes); the same interlaced; noise big
// enough to fill the 4096-entry table; two colours (the smallest code size); a frame smaller
// than its logical screen and off its corner; a transparent colour.
INSTANTIATE_TEST_SUITE_P(Fixtures, AgainstImageMagick,
                         ::testing::Values("window", "rose", "rose-interlaced", "noise", "mono",
                                           "offset", "transparent"));

TEST(GifDecoder, LocalColourTableWithoutGlobalOne) {
    // 3 x 2, no global table, a local table of red and blue, literal codes with clears.
    const unsigned char raw[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00,
                                 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x02, 0x00, 0x80, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x02,
                                 0x04, 0x44, 0x18, 0x10, 0x29, 0x00, 0x3B};
    std::vector<std::byte> gif(sizeof raw);
    for (std::size_t i = 0; i < sizeof raw; ++i)
        gif[i] = static_cast<std::byte>(raw[i]);
    const auto image = decode(gif);
    ASSERT_TRUE(image);
    constexpr std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    EXPECT_EQ(image->pixels, (std::vector<std::uint32_t>{red, blue, blue, red, red, blue}));
}

TEST(GifDecoder, RefusesWhatIsNotAUsableGif) {
    const auto window = readBytes(fixture("window.gif"));
    ASSERT_GT(window.size(), 13u);
    struct Case {
        const char* what;
        std::vector<std::byte> data;
    };
    auto patched = [&](std::size_t at, std::uint8_t value) {
        auto copy = window;
        copy[at] = static_cast<std::byte>(value);
        return copy;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"header only", std::vector<std::byte>(window.begin(), window.begin() + 6)},
        {"not a GIF", patched(0, 'P')},
        {"unknown version", patched(4, '8')},
        {"zero width",
         [&] {
             auto c = patched(6, 0);
             c[7] = std::byte{0};
             return c;
         }()},
        {"too large",
         [&] {
             auto c = patched(6, 0xFF);
             c[7] = c[8] = c[9] = std::byte{0xFF};
             return c;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.data)) << c.what;
}

TEST(GifDecoder, DataCutShortNeverReadsPastItsEnd) {
    // Under the sanitizers, any read past the buffer fails the run. A cut inside the pixel data
    // keeps the image with the rows decoded so far.
    const auto noise = readBytes(fixture("noise.gif"));
    ASSERT_FALSE(noise.empty());
    int images = 0;
    for (std::size_t length = 0; length < noise.size(); length += 97) {
        const std::vector<std::byte> cut(noise.begin(), noise.begin() + static_cast<long>(length));
        if (const auto image = decode(cut)) {
            ++images;
            EXPECT_EQ(image->pixels.size(), 300u * 200u);
        }
    }
    EXPECT_GT(images, 0);
}

TEST(GifDecoder, CorruptCodesStopTheFrameQuietly) {
    auto noise = readBytes(fixture("noise.gif"));
    ASSERT_GT(noise.size(), 2000u);
    // Scribble over the compressed data at several places: codes that point past the table.
    for (std::size_t at = 1000; at + 8 < noise.size(); at += 5000)
        for (std::size_t i = 0; i < 8; ++i)
            noise[at + i] = std::byte{0xFF};
    const auto image = decode(noise);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels.size(), 300u * 200u);
}

} // namespace
