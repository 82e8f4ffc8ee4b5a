// Fuzzes the UTF-8 check against a plain decoder written from the definition, one byte at a
// time, so that the fast validator can never drift from what valid UTF-8 is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// A sequence cut off by the end is still valid so far if some continuation bytes finish it.
bool can_be_finished(std::string_view tail) {
  constexpr unsigned char kEdges[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF};
  for (const unsigned char a : kEdges) {
    for (const unsigned char b : kEdges) {
      for (const unsigned char c : kEdges) {
        std::string finished(tail);
        finished += {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        if (decode(finished, 0) > 0 &&
            static_cast<std::size_t>(decode(finished, 0)) > tail.size()) {
          return true;
        }
      }
    }
  }
  return false;
}

vod::Utf8Scan reference_scan(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const int length = decode(text, at);
    if (length == 0) {
      return {at, true};
    }
    if (length < 0) {
      return {at, !can_be_finished(text.substr(at))};
    }
    at += static_cast<std::size_t>(length);
  }
  return {at, false};
}

// The loader checks each read as it arrives; a sequence split between reads must be judged as
// if it had come whole.
bool scan_in_pieces(std::string_view text, std::size_t piece) {
  std::size_t checked = 0;
  for (std::size_t held = 0; held < text.size();) {
    held = std::min(text.size(), held + piece);
    const vod::Utf8Scan scan = vod::scan_utf8(text.substr(checked, held - checked));
    if (scan.invalid) {
      return false;
    }
    checked += scan.complete;
  }
  return checked == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vod::Utf8Scan expected = reference_scan(text);
  const vod::Utf8Scan actual = vod::scan_utf8(text);
  require(actual.complete == expected.complete);
  require(actual.invalid == expected.invalid);
  const bool valid = !expected.invalid && expected.complete == size;
  require(vod::is_valid_utf8(text) == valid);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
  require(scan_in_pieces(text, piece) == valid);
  return 0;
}
