// The system's ANSI code page, decoded with MultiByteToWideChar.
#include "platform/win32/Win32CodePage.h"

#include "platform/win32/WinApi.h"

#include <climits>

namespace vc::win32 {

std::u16string Win32CodePage::decode(std::span<const std::byte> bytes) const {
    std::u16string text;
    // MultiByteToWideChar counts in int. Pieces of a gigabyte keep far below that; a piece
    // boundary could split a double-byte character only in a file no language file comes near.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const auto piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
        const auto* in = reinterpret_cast<LPCCH>(piece.data());
        const int length = static_cast<int>(piece.size());
        // Without MB_ERR_INVALID_CHARS a byte the code page leaves undefined still decodes.
        const int needed = ::MultiByteToWideChar(CP_ACP, 0, in, length, nullptr, 0);
        if (needed <= 0)
            continue;
        const std::size_t start = text.size();
        text.resize(start + static_cast<std::size_t>(needed));
        const int written = ::MultiByteToWideChar(
            CP_ACP, 0, in, length, reinterpret_cast<LPWSTR>(text.data() + start), needed);
        text.resize(start + static_cast<std::size_t>(written > 0 ? written : 0));
    }
    return text;
}

} // namespace vc::win32
