// Strict UTF-8 validation as RFC 3629 defines it.
#include "credential/utf8.h"

#include <cstdint>
#include <cstring>

namespace vod {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool is_ascii_block(const unsigned char* block) noexcept {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, block, sizeof low);
  std::memcpy(&high, block + 8, sizeof high);
  return ((low | high) & kHighBits) == 0;
}

// Credential files are almost all ASCII: skip it sixteen bytes at a time, the last block
// overlapping the one before so that no byte-by-byte tail is left.
std::size_t skip_ascii(const unsigned char* bytes, std::size_t at, std::size_t size) noexcept {
  while (size - at >= 16) {
    if (!is_ascii_block(bytes + at)) {
      return at;
    }
    at += 16;
  }
  if (size >= 16 && at != size && is_ascii_block(bytes + size - 16)) {
    return size;
  }
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    at = skip_ascii(bytes, at, size);
    if (at == size) {
      break;
    }
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The second byte's range is what excludes overlong forms, surrogates and values past
    // U+10FFFF; later bytes are plain continuation bytes.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3;
      low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3;
      high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4;
      low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4;
      high = 0x8F;
    } else {
      return false;
    }
    if (size - at < length) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[at + k];
      if (next < low || next > high) {
        return false;
      }
      low = 0x80;
      high = 0xBF;
    }
    at += length;
  }
  return true;
}

}  // namespace vod
