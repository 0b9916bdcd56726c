// Decodes bytes in the system's ANSI code page (CP_ACP) with MultiByteToWideChar.
#pragma once

#include "platform/CodePage.h"

namespace vc::win32 {

class Win32CodePage final : public CodePage {
public:
    std::u16string decode(std::span<const std::byte> bytes) const override;
};

} // namespace vc::win32
