// Fuzzes what happens to the bytes of a credential file once loaded: the UTF-8 check, then the
// parser. Beyond not crashing, every result must be one the file format allows, and the same
// as a plain reading of the format gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth_failure.h"
#include "credential/credential_file.h"
#include "credential/utf8.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool is_known_failure(vod::AuthFailure failure) {
  using vod::AuthFailure;
  const AuthFailure known[] = {AuthFailure::usage(),
                               AuthFailure::path_unavailable(),
                               AuthFailure::path_invalid(),
                               AuthFailure::credential_unavailable(),
                               AuthFailure::malformed(),
                               AuthFailure::unexpected_field(),
                               AuthFailure::duplicate_field(),
                               AuthFailure::missing_base_url(),
                               AuthFailure::missing_bearer_token()};
  return std::any_of(std::begin(known), std::end(known),
                     [failure](AuthFailure k) { return k == failure; });
}

// Whether the token follows an OPENAI_API_KEY= at the start of some line and runs to its end.
bool token_stands_after_key(std::string_view text, std::string_view token) {
  constexpr std::string_view kPrefix = "OPENAI_API_KEY=";
  for (std::size_t start = 0; start <= text.size();) {
    if (text.substr(start, kPrefix.size()) == kPrefix &&
        text.substr(start + kPrefix.size(), token.size()) == token) {
      const std::size_t end = start + kPrefix.size() + token.size();
      const std::string_view rest = text.substr(end);
      // The token runs to the end of its line.
      if (rest.empty() || rest.front() == '\n' || rest.substr(0, 2) == "\r\n") {
        return true;
      }
    }
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      break;
    }
    start = feed + 1;
  }
  return false;
}

// The file format written out the plain way, with strings and no care for speed, so that the
// parser's line splitting can never drift from it.
struct Expected {
  std::optional<std::string> token;
  vod::AuthFailure failure = vod::AuthFailure::credential_unavailable();
};

Expected reference_parse(std::string_view text) {
  using vod::AuthFailure;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string line(text.substr(start, feed - start));
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    start = feed + 1;
  }
  bool base_url = false;
  std::optional<std::string> api_key;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      return {std::nullopt, AuthFailure::malformed()};
    }
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (value.empty() || value.find('\r') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return {std::nullopt, AuthFailure::malformed()};
    }
    if (key == "OPENAI_BASE_URL") {
      if (base_url) {
        return {std::nullopt, AuthFailure::duplicate_field()};
      }
      base_url = true;
    } else if (key == "OPENAI_API_KEY") {
      if (api_key) {
        return {std::nullopt, AuthFailure::duplicate_field()};
      }
      api_key = value;
    } else {
      return {std::nullopt, AuthFailure::unexpected_field()};
    }
  }
  if (!base_url) {
    return {std::nullopt, AuthFailure::missing_base_url()};
  }
  if (!api_key) {
    return {std::nullopt, AuthFailure::missing_bearer_token()};
  }
  return {api_key};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vod::is_valid_utf8(text)) {
    return 0;
  }
  const vod::Result<vod::BearerToken> first = vod::parse_credential_file(text);
  const vod::Result<vod::BearerToken> second = vod::parse_credential_file(text);
  const Expected expected = reference_parse(text);
  require(first.ok() == second.ok());
  require(first.ok() == expected.token.has_value());
  if (!first.ok()) {
    require(is_known_failure(first.failure()));
    require(first.failure() == second.failure());
    require(first.failure() == expected.failure);
    return 0;
  }
  const std::string_view token = first.value().view();
  require(token == second.value().view());
  require(!token.empty());
  require(token.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
  require(token_stands_after_key(text, token));
  require(token == *expected.token);
  return 0;
}
