// UTF-8 well-formedness, for texts that cross into and out of the cipher.
#pragma once

#include <string_view>

namespace kd {

/// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace kd
