// The standard streams and resources a client may hand over: closed, full, gone, huge or scarce.
#include <string>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_run.h"
#include "sample_credentials.h"
#include "scratch_dir.h"

namespace vod::testing {
namespace {

class StreamsTest : public ::testing::Test {
 protected:
  // The file comes through a pipe on standard input.
  static Launch piped(std::string input) {
    Launch l;
    l.args = {"token"};
    l.credential_file = "/dev/stdin";
    l.in = Stream::kFed;
    l.input = std::move(input);
    return l;
  }
  Launch launch(const std::string& content) {
    Launch l;
    l.args = {"token"};
    path_ = dir_.write("credentials.env", content);
    l.credential_file = path_;
    return l;
  }
  void expect_file_untouched(const std::string& content) { EXPECT_EQ(read_file(path_), content); }

  ScratchDir dir_;
  std::string path_;
};

TEST_F(StreamsTest, ClosedStdinStillSucceeds) {
  Launch l = launch(kValid);
  l.in = Stream::kClosed;
  const Outcome o = run_program(l);
  EXPECT_EQ(o.out, kToken + "\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  expect_file_untouched(kValid);
}

// A closed standard input is the null device: read as the file, it is an empty one.
TEST_F(StreamsTest, ClosedStdinReadsAsAnEmptyFile) {
  Launch l = launch(kValid);
  l.in = Stream::kClosed;
  l.credential_file = "/dev/stdin";
  const Outcome o = run_program(l);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "vazerazed-ovora-devo: credential file is missing the provider base URL\n");
  EXPECT_EQ(o.status, 1);
}

// The line meant for a closed stream is discarded, the other stays empty, the status holds.
TEST_F(StreamsTest, ClosedOutputDiscardsItsLine) {
  for (const bool valid : {true, false}) {
    const std::string content = valid ? kValid : "OPENAI_API_KEY=" + kToken + "\n";
    Launch l = launch(content);
    (valid ? l.out : l.err) = Stream::kClosed;
    const Outcome o = run_program(l);
    EXPECT_EQ(valid ? o.err : o.out, "") << (valid ? "stdout" : "stderr") << " closed";
    EXPECT_EQ(o.status, valid ? 0 : 1);
    expect_file_untouched(content);
  }
}

TEST_F(StreamsTest, AllClosed) {
  for (const std::string& content : {kValid, std::string("junk\n")}) {
    Launch l = launch(content);
    l.in = l.out = l.err = Stream::kClosed;
    const Outcome o = run_program(l);
    EXPECT_EQ(o.status, content == kValid ? 0 : 1);
    expect_file_untouched(content);
  }
}

// What the program would find at /dev/null in a bare chroot (a plain file a redirection made), a
// sandbox or a hostile mount: a closed stream must send it nothing, nor let it change the outcome.
TEST_F(StreamsTest, ClosedStreamNeverReachesWhatIsAtTheNullDevicePath) {
  if (const char* why = private_null_device_unsupported()) {
    GTEST_SKIP() << why;
  }
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string plain = dir_.write("null", "");
  const std::string devices[] = {plain, "/dev/full", ptsname(terminal)};
  const std::string malformed = "OPENAI_API_KEY=" + kToken + "\n";
  for (const std::string& device : devices) {
    for (const int fd : {0, 1, 2}) {
      Launch l = launch(fd == 2 ? malformed : kValid);
      if (fd == 0) {
        l = piped("");
        l.in = Stream::kClosed;
      }
      (fd == 0 ? l.in : fd == 1 ? l.out : l.err) = Stream::kClosed;
      l.null_device = device;
      const Outcome o = run_program(l);
      const std::string where = device + " at /dev/null, descriptor " + std::to_string(fd);
      EXPECT_EQ(o.out, "") << where;
      EXPECT_EQ(o.err, fd == 0 ? "vazerazed-ovora-devo: credential file is missing the provider "
                                 "base URL\n"
                               : "")
          << where;
      EXPECT_EQ(o.status, fd == 1 ? 0 : 1) << where;
    }
  }
  EXPECT_EQ(read_file(plain), "");
  char echoed[64];
  EXPECT_LT(read(terminal, echoed, sizeof echoed), 1) << "the terminal received output";
  close(terminal);
}

#define SKIP_WITHOUT_DEV_FULL()                     \
  if (access("/dev/full", W_OK) != 0) {             \
    GTEST_SKIP() << "this system has no /dev/full"; \
  }

TEST_F(StreamsTest, FullStdoutFailsQuietly) {
  SKIP_WITHOUT_DEV_FULL();
  Launch l = launch(kValid);
  l.out = Stream::kDevFull;
  const Outcome o = run_program(l);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.signal, 0);
}

TEST_F(StreamsTest, VanishedReaderFailsWithoutDying) {
  Launch l = launch(kValid);
  l.out = Stream::kGoneReader;
  const Outcome o = run_program(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "");
}

TEST_F(StreamsTest, FullStderrStillFails) {
  SKIP_WITHOUT_DEV_FULL();
  Launch l = launch("junk\n");
  l.err = Stream::kDevFull;
  const Outcome o = run_program(l);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 1);
}

// Why an address-space limit cannot be tested in this build, or nullptr when it can.
const char* address_limit_untestable() {
#if defined(VOD_SANITIZE)
  return "sanitizers reserve more address space than the limit";
#elif !defined(__linux__)
  return "only Linux enforces RLIMIT_AS";
#else
  return launcher().empty()
             ? nullptr
             : "the launcher (an emulator, valgrind) needs more address space than the limit";
#endif
}

std::string large_file(std::size_t at_least) {
  std::string content;
  content.reserve(at_least + 128);
  while (content.size() < at_least) {
    content += "# a comment line that fills the file up\n";
  }
  return content + kValid;
}

TEST_F(StreamsTest, LargeFileThroughAPipe) {
  Launch l = piped(large_file(600 * 1024));
  const Outcome o = run_program(l);
  EXPECT_EQ(o.out, kToken + "\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
}

// Where the system hands the program the client's own description for /dev/fd/N (macOS), a
// non-blocking pipe must be waited on: a writer that has not written yet is no failure, and
// one that closes without writing leaves an empty file.
TEST_F(StreamsTest, NonBlockingPipeThroughADescriptorPath) {
  for (const std::string& input : {kValid, std::string()}) {
    Launch l = piped(input);
    l.input_fd = 3;
    l.credential_file = "/dev/fd/3";
    l.nonblocking_in = true;
    const Outcome o = run_program(l);
    if (input.empty()) {
      EXPECT_EQ(o.err, "vazerazed-ovora-devo: credential file is missing the provider base URL\n");
      EXPECT_EQ(o.status, 1);
      continue;
    }
    EXPECT_EQ(o.out, kToken + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
}

TEST_F(StreamsTest, PipeEndingInsideASequence) {
  Launch l = piped(kValid + "# \xE2\x82");
  const Outcome o = run_program(l);
  EXPECT_EQ(o.err, "vazerazed-ovora-devo: credential is unavailable\n");
  EXPECT_EQ(o.status, 1);
}

// A regular file's buffer is sized from what the system reports, with room for the read that
// finds the end: the run holds the file once, never a growth's second block beside it.
TEST_F(StreamsTest, LargeFileIsHeldOnce) {
#if defined(VOD_SANITIZE)
  GTEST_SKIP() << "the sanitizers' own memory is counted with the program's";
#endif
  if (!launcher().empty()) {
    GTEST_SKIP() << "the launcher's memory is counted with the program's";
  }
  constexpr std::size_t kMiB = 1024 * 1024;
  constexpr std::size_t kSize = 64 * kMiB;
  // Written a block at a time, so that the test's own memory, which the child has until its
  // exec, stays small.
  std::string block;
  while (block.size() < 64 * 1024) {
    block += "# a comment line that fills the file up\n";
  }
  path_ = dir_.write("credentials.env", "");
  const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  std::size_t written = 0;
  while (written + block.size() <= kSize) {
    ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    written += block.size();
  }
  ASSERT_EQ(write(fd, kValid.data(), kValid.size()), static_cast<ssize_t>(kValid.size()));
  ASSERT_EQ(close(fd), 0);
  Launch l;
  l.args = {"token"};
  l.credential_file = path_;
  const Outcome o = run_program(l);
  EXPECT_EQ(o.out, kToken + "\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_GT(o.peak_resident, written) << "the child's peak does not count the file";
  EXPECT_LE(o.peak_resident, written + 4 * kMiB)
      << "peak " << o.peak_resident / 1024 << " KiB for a file of " << written / 1024 << " KiB";
}

// Memory runs out for the buffer, whether the file is regular and sized up front or a pipe
// that makes it grow.
TEST_F(StreamsTest, AddressSpaceSmallerThanTheFile) {
  if (const char* why = address_limit_untestable()) {
    GTEST_SKIP() << why;
  }
  const std::string content = large_file(96 * 1024 * 1024);
  for (Launch l : {launch(content), piped(content)}) {
    l.address_space = 32 * 1024 * 1024;
    const Outcome o = run_program(l);
    EXPECT_EQ(o.signal, 0) << *l.credential_file;
    EXPECT_EQ(o.out, "") << *l.credential_file;
    EXPECT_EQ(o.err, "vazerazed-ovora-devo: credential is unavailable\n") << *l.credential_file;
    EXPECT_EQ(o.status, 1) << *l.credential_file;
  }
}

}  // namespace
}  // namespace vod::testing
