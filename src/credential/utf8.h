// Strict UTF-8 validation as RFC 3629 defines it.
#pragma once

#include <string_view>

namespace vod {

// True when the whole text is valid UTF-8. Rejects overlong forms, encoded surrogates (U+D800 to
// U+DFFF), code points above U+10FFFF, stray continuation bytes and a sequence cut off by the
// end. NUL and the byte-order mark are valid here.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace vod
