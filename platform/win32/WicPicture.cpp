// The window's face decoded by Windows Imaging Component into a 32-bit bitmap.
#include "platform/win32/WicPicture.h"

#include "platform/win32/ComPtr.h"

#include <wincodec.h>

#include <cstdint>

namespace vc::win32 {

namespace {

// 2^24 = 16,777,216 pixels, the same limit as the GIF decoder's.
constexpr UINT kMaxPixels = 1u << 24;

UniqueBitmap decodeWithWic(std::span<const std::byte> data, Color back, SIZE& size) {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> pixels;
    // WIC reads the data in place: it is a resource, mapped for the life of the
    // module.
    auto* bytes = reinterpret_cast<BYTE*>(const_cast<std::byte*>(data.data()));
    // The || chain stops at the first failure, so each call runs only on objects the earlier calls
    // filled. Any failure returns an empty bitmap and leaves size untouched.
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, factory.putVoid())) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(bytes, static_cast<DWORD>(data.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(factory->CreateFormatConverter(pixels.put())) ||
        FAILED(pixels->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                  WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom)))
        return {};
    UINT width = 0, height = 0;
    // Dividing instead of multiplying keeps the check free of overflow: height 4096 allows a width
    // up to 4096. Within the limit, width * height * 4 is at most 2^26 and fits in a UINT.
    if (FAILED(pixels->GetSize(&width, &height)) || width == 0 || height == 0 ||
        width > kMaxPixels / height)
        return {};

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height makes the DIB top-down, matching WIC's row order. At 32 bits per pixel a
    // row of width * 4 bytes needs no padding, so that stride copies straight in.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits ||
        FAILED(
            pixels->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits))))
        return {};
    const std::uint32_t ground = 0xFF000000u | (static_cast<std::uint32_t>(redOf(back)) << 16) |
                                 (static_cast<std::uint32_t>(greenOf(back)) << 8) | blueOf(back);
    auto* out = static_cast<std::uint32_t*>(bits);
    // Only pixels with alpha exactly 0 are replaced by the opaque background. Partly transparent
    // pixels keep their converted values.
    for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i)
        if ((out[i] >> 24) == 0)
            out[i] = ground;
    ::GdiFlush();
    size = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    return bitmap;
}

} // namespace

UniqueBitmap decodePicture(std::span<const std::byte> data, Color back, SIZE& size) {
    // Empty data returns before COM is initialised on the thread.
    if (data.empty())
        return {};
    // COM for the thread while decoding, given back afterwards; a thread that has it already
    // (in either model) keeps it as it was.
    const ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Every ComPtr belongs to decodeWithWic and is released when it returns, before com
    // uninitialises COM. The returned bitmap is a GDI object and does not depend on COM.
    return decodeWithWic(data, back, size);
}

} // namespace vc::win32
