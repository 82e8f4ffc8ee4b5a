// Memory that held the file or the token is zero once it is let go, where a test can still look.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "credential/bearer_token.h"
#include "credential/credential_source.h"
#include "credential/wipe.h"
#include "scratch_dir.h"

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

TEST(Wipe, ClearsEveryByte) {
  char bytes[] = "secret";
  wipe(bytes, sizeof bytes);
  EXPECT_TRUE(all_zero(bytes, sizeof bytes));
  wipe(nullptr, 0);
}

TEST(Wipe, MovedFromTokenKeepsNoCopy) {
  BearerToken first;
  ASSERT_TRUE(first.assign("sk-secret-value"));
  const std::string_view old = first.view();
  BearerToken second(std::move(first));
  EXPECT_EQ(second.view(), "sk-secret-value");
  EXPECT_TRUE(all_zero(old.data(), old.size()));
}

TEST(Wipe, DestroyedTokenKeepsNoCopy) {
  alignas(BearerToken) unsigned char storage[sizeof(BearerToken)];
  auto* token = new (storage) BearerToken;
  ASSERT_TRUE(token->assign("sk-secret-value"));
  const std::string_view held = token->view();
  token->~BearerToken();
  EXPECT_TRUE(all_zero(held.data(), held.size()));
}

// A file of ordinary size lives in the program's static block, which outlives the text.
TEST(Wipe, ReleasedTextKeepsNoCopy) {
  const vod::testing::ScratchDir dir;
  const std::string path = dir.write("credentials", "OPENAI_API_KEY=sk-secret-value\n");
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string_view held;
  {
    const Result<CredentialText> text = read_credential_text(fd);
    ASSERT_TRUE(text.ok());
    held = text.value().view();
    ASSERT_EQ(held.size(), 31U);
  }
  close(fd);
  EXPECT_TRUE(all_zero(held.data(), held.size()));
}

}  // namespace
}  // namespace vod
