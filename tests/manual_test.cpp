// The manual page and the program cannot drift apart: every message has its entry.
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

TEST(Manual, DiagnosticsListEveryMessage) {
  const std::string section = diagnostics_section();
  ASSERT_FALSE(section.empty()) << "no DIAGNOSTICS section in " << VOD_MANUAL;
  for (const std::string_view message :
       {kUsageMessage, kPathUnavailableMessage, kPathInvalidMessage, kCredentialUnavailableMessage,
        kMalformedMessage, kUnexpectedFieldMessage, kDuplicateFieldMessage, kMissingBaseUrlMessage,
        kMissingBearerTokenMessage}) {
    const std::string entry = "\n.It Sy " + std::string(message) + "\n";
    EXPECT_NE(section.find(entry), std::string::npos) << "no entry for: " << message;
  }
}

}  // namespace
}  // namespace vod
