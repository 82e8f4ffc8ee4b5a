// Fuzzes what happens to the bytes of a credential file once loaded: the UTF-8 check, then the
// parser. Beyond not crashing, every result must be one the file format allows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vod::is_valid_utf8(text)) {
    return 0;
  }
  const vod::Result<vod::BearerToken> first = vod::parse_credential_file(text);
  const vod::Result<vod::BearerToken> second = vod::parse_credential_file(text);
  require(first.ok() == second.ok());
  if (!first.ok()) {
    require(is_known_failure(first.failure()));
    require(first.failure() == second.failure());
    return 0;
  }
  const std::string_view token = first.value().view();
  require(token == second.value().view());
  require(!token.empty());
  require(token.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
  require(token_stands_after_key(text, token));
  return 0;
}
