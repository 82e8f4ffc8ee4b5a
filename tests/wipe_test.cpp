// Memory that held the file or the token is zero once it is let go, where a test can still look.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "credential/bearer_token.h"
#include "credential/credential_source.h"
#include "credential/wipe.h"
#include "pipe_feed.h"
#include "scratch_dir.h"
#include "secret_blocks.h"

namespace vod {
namespace {

bool all_zero(const char* data, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] != 0) {
      return false;
    }
  }
  return true;
}

// Found in every file and token below, and nowhere else.
constexpr char kSecret[] = "sk-wipe-check-7d1e20";

// The secret at the start too, so that each block a growth leaves behind holds it.
std::string file_of(std::size_t at_least) {
  std::string content = std::string("# ") + kSecret + "\n";
  content.reserve(at_least + 64);
  while (content.size() < at_least) {
    content += "# filler that makes the file larger than it need be\n";
  }
  return content + "OPENAI_API_KEY=" + kSecret + "\n";
}

TEST(Wipe, ClearsEveryByte) {
  char bytes[] = "secret";
  wipe(bytes, sizeof bytes);
  EXPECT_TRUE(all_zero(bytes, sizeof bytes));
  wipe(nullptr, 0);
}

// Moving hands over the one copy rather than making a second.
TEST(Wipe, MovedTokenIsTheOneCopy) {
  BearerToken first;
  ASSERT_TRUE(first.assign("sk-secret-value"));
  const char* held = first.view().data();
  BearerToken second(std::move(first));
  EXPECT_EQ(second.view(), "sk-secret-value");
  EXPECT_EQ(second.view().data(), held);
  EXPECT_TRUE(first.view().empty());  // NOLINT(bugprone-use-after-move): what a move leaves
}

// Every block of secret memory comes back through its owner's release, wiped, growth's blocks
// included.
void expect_all_released_wiped(const testing::SecretBlocks::Count& count, std::size_t at_least,
                               const std::string& what) {
  EXPECT_GE(count.handed_out, at_least) << what << ": the secret never lived in secret memory";
  EXPECT_EQ(count.outstanding, 0U) << what << ": blocks left without a release";
  EXPECT_EQ(count.unknown, 0U) << what << ": blocks released that were not handed out";
  EXPECT_EQ(count.released, count.handed_out) << what;
  EXPECT_EQ(count.not_wiped, 0U) << what << ": of " << count.released << " blocks released";
}

struct HeapCase {
  const char* name;
  std::size_t size;
  bool piped;
};

void PrintTo(const HeapCase& c, std::ostream* out) { *out << c.name; }

class HeapWipe : public ::testing::TestWithParam<HeapCase> {};

TEST_P(HeapWipe, ReleasedTextKeepsNoCopy) {
  const HeapCase& c = GetParam();
  const std::string content = file_of(c.size);
  const testing::ScratchDir dir;
  std::optional<testing::PipeFeed> feed;
  int fd = -1;
  if (c.piped) {
    feed.emplace(content);
    fd = feed->reader();
  } else {
    fd = open(dir.write("credentials", content).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
  }
  const testing::SecretBlocks blocks;
  {
    const Result<CredentialText> text = read_credential_text(fd);
    ASSERT_TRUE(text.ok());
    ASSERT_EQ(text.value().view().size(), content.size());
  }
  if (!c.piped) {
    close(fd);
  }
  expect_all_released_wiped(blocks.count(), c.piped ? 2U : 1U, c.name);
}

INSTANTIATE_TEST_SUITE_P(Paths, HeapWipe,
                         ::testing::Values(HeapCase{"Small", 100, false},
                                           HeapCase{"OverTheFirstBlock", 100 * 1024, false},
                                           HeapCase{"SeveralMiB", 5 * 1024 * 1024, false},
                                           HeapCase{"Pipe", 1024 * 1024, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Wipe, DestroyedOrReassignedTokenKeepsNoCopy) {
  for (const std::string& value : {std::string(kSecret), std::string(1000, 'k') + kSecret}) {
    const testing::SecretBlocks blocks;
    {
      BearerToken token;
      ASSERT_TRUE(token.assign(value));
      ASSERT_TRUE(token.assign(value));
      ASSERT_EQ(token.view(), value);
      BearerToken moved;
      moved = std::move(token);
      ASSERT_EQ(moved.view(), value);
    }
    expect_all_released_wiped(blocks.count(), 2U,
                              "a token of " + std::to_string(value.size()) + " bytes");
  }
}

}  // namespace
}  // namespace vod
