// The credential file's format, and the parser that checks a whole file and yields its token.
#include "credential/credential_file.h"

#include <cstring>
#include <optional>

namespace vod {
namespace {

bool contains(std::string_view text, char byte) noexcept {
  return !text.empty() && std::memchr(text.data(), byte, text.size()) != nullptr;
}

}  // namespace

Result<BearerToken> parse_credential_file(std::string_view text) noexcept {
  bool base_url_seen = false;
  // A view while the file is checked; copied only once the whole file has passed.
  std::optional<std::string_view> bearer_token;

  std::size_t start = 0;
  while (start < text.size()) {
    const char* begin = text.data() + start;
    const std::size_t rest = text.size() - start;
    const void* feed = std::memchr(begin, '\n', rest);
    std::size_t length = rest;
    std::size_t next = text.size();
    if (feed != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(feed) - begin);
      next = start + length + 1;
      // Only a line that had its LF removed loses a CR.
      if (length > 0 && begin[length - 1] == '\r') {
        --length;
      }
    }
    const std::string_view line(begin, length);
    start = next;

    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return AuthFailure::malformed();
    }
    // Built from pointers: substr() would bring in the runtime's exception machinery.
    const std::string_view key(line.data(), equals);
    const std::string_view value(line.data() + equals + 1, line.size() - equals - 1);
    if (value.empty() || contains(value, '\r') || contains(value, '\0')) {
      return AuthFailure::malformed();
    }
    if (key == kBaseUrlKey) {
      if (base_url_seen) {
        return AuthFailure::duplicate_field();
      }
      base_url_seen = true;
      continue;
    }
    if (key == kApiKeyKey) {
      if (bearer_token) {
        return AuthFailure::duplicate_field();
      }
      bearer_token = value;
      continue;
    }
    return AuthFailure::unexpected_field();
  }

  if (!base_url_seen) {
    return AuthFailure::missing_base_url();
  }
  if (!bearer_token) {
    return AuthFailure::missing_bearer_token();
  }
  BearerToken token;
  if (!token.assign(*bearer_token)) {
    return AuthFailure::credential_unavailable();
  }
  return token;
}

}  // namespace vod
