// The standard streams and resources a client may hand over: closed, full, gone, slow, huge,
// scarce or limited.
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_run.h"
#include "sample_credentials.h"
#include "scratch_dir.h"

namespace vod::testing {
namespace {

std::string large_file(std::size_t at_least) {
  std::string content;
  content.reserve(at_least + 128);
  while (content.size() < at_least) {
    content += "# a comment line that fills the file up\n";
  }
  return content + kValid;
}

// How the credential file reaches the program.
enum class Source {
  kFile,         // a regular file the variable names, checked unchanged after the run
  kStdin,        // a pipe on standard input, read through /dev/stdin
  kNonBlocking,  // a non-blocking pipe on descriptor 3, read through /dev/fd/3
};

// Waits for the stop or the continuation that `signal` brings about.
void signal_and_wait(pid_t child, int signal) {
  ASSERT_EQ(kill(child, signal), 0);
  siginfo_t info{};
  const int event = signal == SIGSTOP ? WSTOPPED : WCONTINUED;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, event), 0);
}

// Stopped and continued while it fills the pipe, the program is handed back short writes.
void stop_and_continue(pid_t child, int output) {
  if (!wait_until_blocked(child, output)) {
    return;
  }
  for (int k = 0; k < 4; ++k) {
    signal_and_wait(child, SIGSTOP);
    signal_and_wait(child, SIGCONT);
  }
}

void read_late(pid_t child, int output) { (void)wait_until_blocked(child, output); }

// One row: the streams and limits a client hands over, and exactly what it must see.
struct StreamCase {
  const char* name = "";
  Source source = Source::kFile;
  std::string content;
  Stream in = Stream::kCaptured;
  Stream out = Stream::kCaptured;
  Stream err = Stream::kCaptured;
  std::string expect_out;
  std::string expect_err;
  int expect_status = 0;
  bool nonblocking_out = false;
  std::optional<rlim_t> file_size;
  void (*while_running)(pid_t child, int output) = nullptr;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

const std::string kTokenLine = kToken + "\n";
const std::string kKeyOnly = "OPENAI_API_KEY=" + kToken + "\n";
const std::string kMissingUrl =
    "vazerazed-ovora-devo: credential file is missing the provider base URL\n";

StreamCase row(const char* name, Source source, std::string content, std::string out,
               std::string err, int status) {
  StreamCase c;
  c.name = name;
  c.source = source;
  c.content = std::move(content);
  c.expect_out = std::move(out);
  c.expect_err = std::move(err);
  c.expect_status = status;
  return c;
}

// A row whose streams differ from captured ones.
StreamCase with_streams(StreamCase c, Stream in, Stream out, Stream err) {
  c.in = in;
  c.out = out;
  c.err = err;
  return c;
}

// The long token through a pipe the test reads only once the program waits on it.
StreamCase long_token_row(const char* name, bool nonblocking, void (*while_running)(pid_t, int)) {
  StreamCase c = row(name, Source::kFile, kUrlLine + "OPENAI_API_KEY=" + long_token() + "\n",
                     long_token() + "\n", "", 0);
  c.out = Stream::kPipe;
  c.nonblocking_out = nonblocking;
  c.while_running = while_running;
  return c;
}

// The output file takes what fits under the limit and the run ends there.
StreamCase limited(const char* name, rlim_t file_size, std::string content, std::string out) {
  StreamCase c = row(name, Source::kFile, std::move(content), std::move(out), "", 1);
  c.file_size = file_size;
  return c;
}

const Stream kOpen = Stream::kCaptured;
const Stream kShut = Stream::kClosed;

const StreamCase kStreamCases[] = {
    with_streams(row("ClosedStdinStillSucceeds", Source::kFile, kValid, kTokenLine, "", 0), kShut,
                 kOpen, kOpen),
    // A closed standard input is the null device: read as the file, it is an empty one.
    with_streams(row("ClosedStdinReadsAsAnEmptyFile", Source::kStdin, kValid, "", kMissingUrl, 1),
                 kShut, kOpen, kOpen),
    // The line meant for a closed stream is discarded, the other stays empty, the status holds.
    with_streams(row("ClosedStdoutDiscardsTheToken", Source::kFile, kValid, "", "", 0), kOpen,
                 kShut, kOpen),
    with_streams(row("ClosedStderrDiscardsTheFailure", Source::kFile, kKeyOnly, "", "", 1), kOpen,
                 kOpen, kShut),
    with_streams(row("AllClosed", Source::kFile, kValid, "", "", 0), kShut, kShut, kShut),
    with_streams(row("AllClosedFailing", Source::kFile, "junk\n", "", "", 1), kShut, kShut, kShut),
    with_streams(row("FullStdoutFailsQuietly", Source::kFile, kValid, "", "", 1), kOpen,
                 Stream::kDevFull, kOpen),
    with_streams(row("FullStderrStillFails", Source::kFile, "junk\n", "", "", 1), kOpen, kOpen,
                 Stream::kDevFull),
    with_streams(row("VanishedReaderFailsWithoutDying", Source::kFile, kValid, "", "", 1), kOpen,
                 Stream::kGoneReader, kOpen),
    row("LargeFileThroughAPipe", Source::kStdin, large_file(600 * 1024), kTokenLine, "", 0),
    row("PipeEndingInsideASequence", Source::kStdin, kValid + "# \xE2\x82", "",
        "vazerazed-ovora-devo: credential is unavailable\n", 1),
    // Where the system hands the program the client's own description for /dev/fd/N (macOS), a
    // non-blocking pipe must be waited on: a writer that has not written yet is no failure, and
    // one that closes without writing leaves an empty file.
    row("NonBlockingPipeThroughADescriptorPath", Source::kNonBlocking, kValid, kTokenLine, "", 0),
    row("EmptyNonBlockingPipeThroughADescriptorPath", Source::kNonBlocking, "", "", kMissingUrl, 1),
    long_token_row("StoppedAndContinuedWhileWriting", false, stop_and_continue),
    // A parent may hand over a non-blocking pipe; a full one is waited on, not given up on.
    long_token_row("NonBlockingOutputWithALateReader", true, read_late),
    // A file-size limit below the token's length: the write fails, the process is not killed.
    limited("FileSizeLimitFailsTheWrite", 4096,
            kUrlLine + "OPENAI_API_KEY=" + std::string(8192, 'k') + "\n", std::string(4096, 'k')),
};

class StreamTable : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTable, ClientSeesExactly) {
  const StreamCase& c = GetParam();
  const bool full = c.out == Stream::kDevFull || c.err == Stream::kDevFull;
  if (full && access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "this system has no /dev/full";
  }
  const ScratchDir dir;
  Launch l;
  l.args = {"token"};
  std::string path;
  switch (c.source) {
    case Source::kFile:
      path = dir.write("credentials.env", c.content);
      l.credential_file = path;
      break;
    case Source::kStdin:
      l.credential_file = "/dev/stdin";
      l.in = Stream::kFed;
      l.input = c.content;
      break;
    case Source::kNonBlocking:
      l.credential_file = "/dev/fd/3";
      l.input_fd = 3;
      l.nonblocking_in = true;
      l.input = c.content;
      break;
  }
  if (c.in != Stream::kCaptured) {
    l.in = c.in;
  }
  l.out = c.out;
  l.err = c.err;
  l.nonblocking_out = c.nonblocking_out;
  l.file_size = c.file_size;
  if (c.while_running != nullptr) {
    l.while_running = c.while_running;
  }
  const Outcome o = run_program(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_FALSE(o.core_dumped);
  // Compared without printing a megabyte on failure.
  EXPECT_EQ(o.out.size(), c.expect_out.size());
  EXPECT_TRUE(o.out == c.expect_out) << (o.out.size() > 256 ? "(long)" : o.out);
  EXPECT_EQ(o.err, c.expect_err);
  EXPECT_EQ(o.status, c.expect_status);
  if (!path.empty()) {
    EXPECT_TRUE(read_file(path) == c.content) << "the credential file was written to";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamTable, ::testing::ValuesIn(kStreamCases),
                         [](const auto& row) { return std::string(row.param.name); });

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

  ScratchDir dir_;
  std::string path_;
};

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
  // The system's count lags the true one by some pages: a check of the unit, not of the bytes.
  EXPECT_GT(o.peak_resident, written / 2) << "the child's peak does not count the file";
  EXPECT_LE(o.peak_resident, written + 4 * kMiB)
      << "peak " << o.peak_resident / 1024 << " KiB for a file of " << written / 1024 << " KiB";
}

// Under an address-space limit too small for it, the program ends without a core and writes
// nothing to standard output: the exec is refused (and the kernel, past the point of return,
// ends the process with SIGSEGV), or the program starts and fails with its message. glibc's own
// start can fail before the program's first step, with a message of its own or with SIGSEGV and
// a core; that core holds the environment, never the token.
TEST_F(StreamsTest, SmallAddressSpaceEndsCleanly) {
  if (const char* why = address_limit_untestable()) {
    GTEST_SKIP() << why;
  }
  constexpr rlim_t kKiB = 1024;
  const bool musl = program_uses_musl();
  int refused = 0;
  int ran = 0;
  for (rlim_t limit = 16 * kKiB; limit <= 2048 * kKiB; limit += 16 * kKiB) {
    Launch l = launch(kValid);
    l.address_space = limit;
    l.core_size = RLIM_INFINITY;
    l.working_directory = dir_.path();
    const Outcome o = run_program(l);
    const std::string where = std::to_string(limit / kKiB) + " KiB";
    if (o.status == 0) {
      EXPECT_EQ(o.out, kToken + "\n") << where;
      EXPECT_EQ(o.err, "") << where;
      ++ran;
      continue;
    }
    EXPECT_EQ(o.out, "") << where;
    if (o.status == 1) {
      EXPECT_EQ(o.err, "vazerazed-ovora-devo: credential is unavailable\n") << where;
      continue;
    }
    if (!musl && o.status == kCouldNotStart) {
      EXPECT_EQ(o.err.rfind("Fatal glibc error: ", 0), 0U) << where << ": " << o.err;
      continue;
    }
    EXPECT_EQ(o.signal, SIGSEGV) << where << ", status " << o.status;
    EXPECT_TRUE(!musl || !o.core_dumped) << where;
    ++refused;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("core", 0) != 0 ||
                read_file(entry.path().string()).find(kToken) == std::string::npos)
        << name;
  }
  EXPECT_GT(refused, 0) << "no limit was too small to start the program";
  EXPECT_GT(ran, 0) << "no limit was large enough to run the program";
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
