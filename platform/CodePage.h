// Decoding bytes in the system's ANSI code page. Never fails: a byte the code page leaves
// undefined becomes what Windows makes of it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace vc {

class CodePage {
public:
    virtual ~CodePage() = default;
    virtual std::u16string decode(std::span<const std::byte> bytes) const = 0;
};

} // namespace vc
