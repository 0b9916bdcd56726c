// Service, key and value names match without regard to case, as on Windows: the file keeps each
// name as written beside its folded form, and every look-up goes through the folded form.
#pragma once

#include "platform/Text.h"

#include <string>
#include <string_view>

namespace vc::sim {

inline std::string foldedKey(std::u16string_view name) {
    std::u16string folded(name);
    for (auto& c : folded)
        c = foldCase(c);
    return toUtf8(folded);
}

} // namespace vc::sim
