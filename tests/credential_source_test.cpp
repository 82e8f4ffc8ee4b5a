// Finding and reading the credential file: the variable, the path, the bytes and their encoding.
#include "credential/credential_source.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pipe_feed.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace vod {
namespace {

using vod::testing::PipeFeed;
using vod::testing::ScratchDir;

// Sets the variable for one test and puts back what was there.
class ScopedVariable {
 public:
  // An absent value unsets the variable, while an empty string sets it to nothing; the load
  // reports these as different failures. The old value is copied into saved_ before any change,
  // since the pointer from getenv() may not survive a setenv() or unsetenv().
  explicit ScopedVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv(kCredentialFileVariable)) {
      saved_ = old;
    }
    if (value) {
      setenv(kCredentialFileVariable, value->c_str(), 1);
    } else {
      unsetenv(kCredentialFileVariable);
    }
  }
  // A copy would restore the variable a second time, at the end of its own lifetime.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  // An empty saved_ means that the variable was not set before, so it is removed again rather than
  // left as an empty string.
  ~ScopedVariable() {
    if (saved_) {
      setenv(kCredentialFileVariable, saved_->c_str(), 1);
    } else {
      unsetenv(kCredentialFileVariable);
    }
  }

 private:
  std::optional<std::string> saved_;
};

// What the variable holds during a case: nothing, an empty string, the row's bytes as they stand,
// or the path of a scratch file or directory.
enum class Target { kUnset, kEmpty, kLiteral, kFile, kDirectory };

struct LoadCase {
  const char* name;
  Target target;
  // The literal value, or the file's content.
  std::string bytes;
  // Absent when the load must succeed and give back `bytes` unchanged.
  std::optional<AuthFailure> failure;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, Loads) {
  const LoadCase& c = GetParam();
  const ScratchDir dir;
  std::optional<std::string> value;
  switch (c.target) {
    case Target::kUnset:
      break;
    case Target::kEmpty:
      value = "";
      break;
    case Target::kLiteral:
      value = c.bytes;
      break;
    case Target::kFile:
      value = dir.write("credentials", c.bytes);
      break;
    case Target::kDirectory:
      value = dir.path();
      break;
  }
  // Declared after dir, so it is destroyed first: the variable is put back before the directory it
  // may name goes away.
  const ScopedVariable variable(value);
  const Result<CredentialText> text = load_credential_text();
  if (c.failure) {
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.failure().message(), c.failure->message());
    return;
  }
  ASSERT_TRUE(text.ok()) << text.failure().message();
  EXPECT_EQ(text.value().view(), c.bytes);
}

// The last three rows break UTF-8 in different ways: E9 opens a three-byte sequence but a line
// feed follows, E2 82 lacks its third byte at the end of the file, and ED A0 80 encodes the
// surrogate U+D800. The row with a NUL passes its length, 7: three bytes of byte-order mark, then
// x, =, NUL and the line feed.
const LoadCase kLoadCases[] = {
    {"Unset", Target::kUnset, "", AuthFailure::path_unavailable()},
    {"Empty", Target::kEmpty, "", AuthFailure::path_invalid()},
    {"SingleSpaceIsAPath", Target::kLiteral, " ", AuthFailure::credential_unavailable()},
    {"MissingFile", Target::kLiteral, "/nonexistent/credentials",
     AuthFailure::credential_unavailable()},
    {"TildeIsNotExpanded", Target::kLiteral, "~/credentials",
     AuthFailure::credential_unavailable()},
    {"Directory", Target::kDirectory, "", AuthFailure::credential_unavailable()},
    {"EmptyFile", Target::kFile, "", std::nullopt},
    {"WholeFile", Target::kFile, "OPENAI_BASE_URL=u\r\nOPENAI_API_KEY=k\r\n", std::nullopt},
    {"NulAndByteOrderMark", Target::kFile, std::string("\xEF\xBB\xBFx=\0\n", 7), std::nullopt},
    {"InvalidInComment", Target::kFile, "# caf\xE9\nOPENAI_API_KEY=k\n",
     AuthFailure::credential_unavailable()},
    {"TruncatedAtEnd", Target::kFile, "OPENAI_API_KEY=k\xE2\x82",
     AuthFailure::credential_unavailable()},
    {"Surrogate", Target::kFile, "X=\xED\xA0\x80\n", AuthFailure::credential_unavailable()},
};

INSTANTIATE_TEST_SUITE_P(Paths, LoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Load, PathBytesNeedNotBeUtf8) {
  const ScratchDir dir;
  // FF and FE occur in no valid UTF-8 text, so this load succeeds only if the encoding check is
  // applied to the content and not to the path. The trailing space must survive too.
  const std::string path = dir.path() + "/\xFF\xFE name ";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EILSEQ) {
    GTEST_SKIP() << "this file system takes only UTF-8 names";
  }
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "OPENAI_API_KEY=k\n", 17), 17);
  close(fd);
  const ScopedVariable variable(path);
  const Result<CredentialText> text = load_credential_text();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().view(), "OPENAI_API_KEY=k\n");
}

// Root reads every file, so as root the load runs in a child that has become user nobody.
TEST(Load, UnreadableFile) {
  const ScratchDir dir;
  // The child needs search permission on the directory; without it the load would fail there, and
  // the test would pass whatever the file's own mode did.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.write("credentials", "OPENAI_API_KEY=k\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const ScopedVariable variable(path);
  // Returns a bool instead of asserting, because an assertion that fails in the forked child would
  // not be recorded in the parent; the child passes the answer on as its exit status.
  const auto unavailable = [] {
    const Result<CredentialText> text = load_credential_text();
    return !text.ok() && text.failure() == AuthFailure::credential_unavailable();
  };
  std::optional<vod::testing::User> user;
  if (const char* why = vod::testing::unprivileged_user(user)) {
    GTEST_SKIP() << "root reads every file: " << why;
  }
  // Without a user to change to, the check runs in this process.
  if (!user) {
    EXPECT_TRUE(unavailable());
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once setuid() has given up root, the process may no longer change its
    // group.
    if (setgid(user->gid) != 0 || setuid(user->uid) != 0) {
      _exit(2);
    }
    // _exit() skips destructors and exit handlers, so the child does not tear down the scratch
    // directory, the variable or the test run it shares with its parent.
    _exit(unavailable() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody; 1: the file was read";
}

// A character across the end of the first block, which the first read fills, is one character.
TEST(Load, SequenceAcrossTheFirstRead) {
  for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x94\x91"}) {
    // Starts at 1 and stops short of the full size, so that the character has at least one byte on
    // each side of the boundary: one split for two bytes, two for three, three for four.
    for (std::size_t before = 1; before < character.size(); ++before) {
      // With `before` at 1 the filler is one byte short of the first block, so the character's
      // first byte is the block's last and the rest arrives with a later read.
      std::string content(CredentialText::kFirstCapacity - before, '#');
      content += character + "\n";
      const ScratchDir dir;
      const ScopedVariable variable(dir.write("credentials", content));
      const Result<CredentialText> text = load_credential_text();
      ASSERT_TRUE(text.ok()) << character.size() << " bytes, " << before << " in the first read";
      EXPECT_EQ(text.value().view(), content);
    }
  }
}

// Pipes report no size: the buffer must grow as the bytes keep coming.
TEST(Read, PipeLargerThanTheFirstBuffer) {
  // More than the 64 KiB a Linux pipe holds by default, so the content cannot all be waiting at
  // the first read. It ends in a two-byte character, which has to come through whole.
  const std::string content = std::string(300 * 1024, '#') + "\n\xC3\xA9";
  const PipeFeed feed(content);
  const Result<CredentialText> text = read_credential_text(feed.reader());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().view(), content);
}

// A non-blocking pipe whose writer has not written yet is waited on, not given up on.
TEST(Read, NonBlockingPipeWaitsForItsWriter) {
  const std::string content = "OPENAI_API_KEY=k\n";
  const PipeFeed feed(content, true);
  const Result<CredentialText> text = read_credential_text(feed.reader());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().view(), content);
}

// A regular file past the first buffer moves to one sized from what the system reports.
TEST(Read, FileLargerThanTheFirstBuffer) {
  const ScratchDir dir;
  const std::string path = dir.write("credentials", std::string(150 * 1024, '#'));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const Result<CredentialText> text = read_credential_text(fd);
  // Closed before the assertions, since a failing ASSERT returns at once and would leave the
  // descriptor open.
  close(fd);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().view().size(), 150U * 1024);
}

TEST(Read, ReadErrorIsUnavailable) {
  // A directory can be opened for reading, but read() on it fails, so the failure comes from the
  // read and not from the open.
  const int fd = open("/", O_RDONLY);
  ASSERT_GE(fd, 0);
  const Result<CredentialText> text = read_credential_text(fd);
  close(fd);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.failure(), AuthFailure::credential_unavailable());
}

}  // namespace
}  // namespace vod
