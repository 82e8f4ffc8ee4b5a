// Strict UTF-8 validation as RFC 3629 defines it.
#pragma once

#include <cstddef>
#include <string_view>

namespace vod {

struct Utf8Scan {
  // Length of the longest prefix made of whole, valid sequences.
  std::size_t complete;
  // True when the byte right after that prefix can start no valid sequence, or breaks the one
  // it continues. False with complete < size means the text ends inside a sequence that is
  // valid so far, which more bytes may still finish.
  bool invalid;
};

// Rejects overlong forms, encoded surrogates (U+D800 to U+DFFF), code points above U+10FFFF and
// stray continuation bytes. NUL and the byte-order mark are valid here.
Utf8Scan scan_utf8(std::string_view text) noexcept;

// True when the whole text is valid UTF-8, a truncated last sequence counting as invalid.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace vod
