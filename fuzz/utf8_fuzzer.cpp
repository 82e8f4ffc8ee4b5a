// Fuzzes the UTF-8 check against a plain decoder written from the definition, one byte at a
// time, so that the fast validator can never drift from what valid UTF-8 is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "credential/utf8.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Decodes one sequence at `at`: its length when valid, 0 when invalid, and -1 when the text
// ends before the sequence does.
int decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int length = 0;
  std::uint32_t point = 0;
  if ((lead & 0x80) == 0) {
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    if (at + static_cast<std::size_t>(k) >= text.size()) {
      return -1;
    }
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    point = (point << 6) | (next & 0x3F);
  }
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Valid when every sequence decodes whole.
bool reference_valid(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const int length = decode(text, at);
    if (length <= 0) {
      return false;
    }
    at += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  require(vod::is_valid_utf8(text) == reference_valid(text));
  return 0;
}
