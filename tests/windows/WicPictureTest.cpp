// The window's face as Windows Imaging Component decodes it: its size and depth, the back colour
// where a picture is transparent, nothing for data that is no picture, and the thread's COM left
// as it was found. That the pixels are the picture's, exactly, the end-to-end run checks against
// ImageMagick's decoding of the same file.
#include "platform/win32/WicPicture.h"
#include "platform/win32/Win32Resources.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace {

using vc::rgb;
using vc::win32::decodePicture;

std::span<const std::byte> resource(int id) {
    HRSRC info = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!info)
        return {};
    const auto* data = static_cast<const std::byte*>(::LockResource(::LoadResource(nullptr, info)));
    return {data, ::SizeofResource(nullptr, info)};
}

template <std::size_t N> std::span<const std::byte> bytes(const unsigned char (&data)[N]) {
    return {reinterpret_cast<const std::byte*>(data), N};
}

// The smallest GIF with a transparent pixel: 1 x 1, two colours, index 0 transparent.
constexpr unsigned char kTransparentPixel[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

TEST(WicPicture, TheWindowsFaceIsA32BitBitmapOfItsSize) {
    const auto face = resource(VC_RES_WINDOW_GIF);
    ASSERT_FALSE(face.empty()) << "the test program carries the tool's resources";
    SIZE size{};
    const vc::win32::UniqueBitmap bitmap = decodePicture(face, rgb(0, 0, 0), size);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(size.cx, 250);
    EXPECT_EQ(size.cy, 300);
    DIBSECTION dib{};
    ASSERT_EQ(::GetObjectW(bitmap.get(), sizeof dib, &dib), static_cast<int>(sizeof dib));
    // (GetObject gives the height without its sign: that the rows run from the top, the
    // window's tests see in what it draws.)
    EXPECT_EQ(dib.dsBmih.biWidth, 250);
    EXPECT_EQ(dib.dsBmih.biBitCount, 32);
    // The face has no transparent colour: every pixel is the picture's own, opaque.
    const auto* pixels = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
    ASSERT_NE(pixels, nullptr);
    int opaque = 0;
    for (int i = 0; i < 250 * 300; ++i)
        opaque += (pixels[i] >> 24) == 0xFF;
    EXPECT_EQ(opaque, 250 * 300);
}

TEST(WicPicture, ATransparentPixelTakesTheBackColour) {
    SIZE size{};
    const vc::win32::UniqueBitmap bitmap =
        decodePicture(bytes(kTransparentPixel), rgb(0x12, 0x34, 0x56), size);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(size.cx, 1);
    EXPECT_EQ(size.cy, 1);
    DIBSECTION dib{};
    ASSERT_EQ(::GetObjectW(bitmap.get(), sizeof dib, &dib), static_cast<int>(sizeof dib));
    ASSERT_NE(dib.dsBm.bmBits, nullptr);
    // A DIB pixel is 0xAARRGGBB; the colour value is 0x00BBGGRR.
    EXPECT_EQ(*static_cast<const std::uint32_t*>(dib.dsBm.bmBits), 0xFF123456u);
}

TEST(WicPicture, DataThatIsNoPictureGivesNothing) {
    constexpr unsigned char kText[] = {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    constexpr unsigned char kHeaderOnly[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00};
    for (const auto data : {std::span<const std::byte>{}, bytes(kText), bytes(kHeaderOnly)}) {
        SIZE size{7, 7};
        EXPECT_FALSE(decodePicture(data, rgb(0, 0, 0), size)) << data.size() << " bytes";
        EXPECT_EQ(size.cx, 7) << "untouched";
        EXPECT_EQ(size.cy, 7) << "untouched";
    }
}

// Each case on a thread of its own, which starts without COM.
TEST(WicPicture, TheThreadsComIsLeftAsItWas) {
    std::thread([] {
        SIZE size{};
        EXPECT_TRUE(decodePicture(bytes(kTransparentPixel), rgb(0, 0, 0), size));
        // Not left in a single-threaded apartment: the thread may still choose its model.
        const HRESULT after = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(after, S_OK) << "COM was left initialised: " << std::hex << after;
        if (SUCCEEDED(after))
            ::CoUninitialize();
    }).join();
    std::thread([] {
        // A thread already in the multithreaded apartment decodes there and stays in it.
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        SIZE size{};
        EXPECT_TRUE(decodePicture(bytes(kTransparentPixel), rgb(0, 0, 0), size));
        const HRESULT again = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(again, S_FALSE) << std::hex << again;
        if (SUCCEEDED(again))
            ::CoUninitialize();
        ::CoUninitialize();
    }).join();
}

} // namespace
