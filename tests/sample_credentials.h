// The credential file the contract tests hand the program most often, and the token it holds.
#pragma once

#include <string>

namespace vod::testing {

inline const std::string kUrlLine = "OPENAI_BASE_URL=https://api.example.com/v1\n";
inline const std::string kToken = "sk-live-4f9c2e7a1b";
inline const std::string kKeyLine = "OPENAI_API_KEY=" + kToken + "\n";
inline const std::string kValid = kUrlLine + kKeyLine;

}  // namespace vod::testing
