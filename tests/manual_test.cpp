// The manual page, the README and the program cannot drift apart: every message has its entry.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "auth_failure.h"
#include "scratch_dir.h"

namespace vod {
namespace {

std::string diagnostics_section() {
  const std::string page = vod::testing::read_file(VOD_MANUAL);
  const std::size_t start = page.find("\n.Sh DIAGNOSTICS\n");
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t end = page.find("\n.Sh ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// In the order in which they are checked, which is the order in which they win.
constexpr std::string_view kMessages[] = {kUsageMessage,
                                          kPathUnavailableMessage,
                                          kPathInvalidMessage,
                                          kCredentialUnavailableMessage,
                                          kMalformedMessage,
                                          kUnexpectedFieldMessage,
                                          kDuplicateFieldMessage,
                                          kMissingBaseUrlMessage,
                                          kMissingBearerTokenMessage};

// Every message has an entry of that form, in the program's order.
void expect_entries(const std::string& text, const std::string& before, const std::string& after,
                    const char* where) {
  std::size_t last = 0;
  for (const std::string_view message : kMessages) {
    const std::size_t at = text.find(before + std::string(message) + after);
    EXPECT_NE(at, std::string::npos) << where << " has no entry for: " << message;
    if (at != std::string::npos) {
      EXPECT_GE(at, last) << where << " lists out of order: " << message;
      last = at;
    }
  }
}

TEST(Manual, DiagnosticsListEveryMessage) {
  const std::string section = diagnostics_section();
  ASSERT_FALSE(section.empty()) << "no DIAGNOSTICS section in " << VOD_MANUAL;
  expect_entries(section, "\n.It Sy ", "\n", VOD_MANUAL);
}

TEST(Readme, MessageTableListsEveryMessage) {
  expect_entries(vod::testing::read_file(VOD_README), "\n| `", "` | ", VOD_README);
}

}  // namespace
}  // namespace vod
