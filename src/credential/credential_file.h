// The credential file's format, and the parser that checks a whole file and yields its token.
#pragma once

#include <string_view>

#include "credential/bearer_token.h"
#include "result.h"

namespace vod {

inline constexpr std::string_view kBaseUrlKey = "OPENAI_BASE_URL";
inline constexpr std::string_view kApiKeyKey = "OPENAI_API_KEY";

// Checks every line of `text` and returns a copy of the OPENAI_API_KEY value. Lines end in LF
// or CR LF; blank lines and lines starting with "#" are skipped; every other line is KEY=VALUE,
// cut at the first "=", nothing trimmed. Fails, at the first line at fault, with malformed (no
// "=", an empty value, a CR or NUL in a value), unexpected_field or duplicate_field; after the
// last line with missing_base_url, then missing_bearer_token; with credential_unavailable when
// memory runs out for the copy.
Result<BearerToken> parse_credential_file(std::string_view text) noexcept;

}  // namespace vod
