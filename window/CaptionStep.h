// The last step of the load event: rebuilds the window's fixed captions and tooltips from their
// English words through the text lookup, unless the language is exactly "English".
#pragma once

#include "platform/FormHost.h"

#include <functional>
#include <string>

namespace vc {

// translate is the window's changelstring: given a fresh copy of an English text, the text to show.
using Translate = std::function<std::u16string(std::u16string)>;

void localiseCaptions(FormHost& host, const std::u16string& languageName,
                      const Translate& translate);

} // namespace vc
