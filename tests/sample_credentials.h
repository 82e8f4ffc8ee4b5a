// The credential file the contract tests hand the program most often, and the token it holds.
#pragma once

#include <cstddef>
#include <string>

namespace vod::testing {

inline const std::string kUrlLine = "OPENAI_BASE_URL=https://api.example.com/v1\n";
inline const std::string kToken = "sk-live-4f9c2e7a1b";
inline const std::string kKeyLine = "OPENAI_API_KEY=" + kToken + "\n";
inline const std::string kValid = kUrlLine + kKeyLine;

// A token far larger than a pipe's buffer, so that its write blocks until the reader comes.
inline const std::string& long_token() {
  static const std::string token = [] {
    std::string t;
    for (std::size_t k = 0; t.size() < std::size_t{1024} * 1024; ++k) {
      t += static_cast<char>('a' + k % 26);
    }
    return t;
  }();
  return token;
}

}  // namespace vod::testing
