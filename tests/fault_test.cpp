// System calls that fail or are interrupted, injected with strace into the real program: what the
// client sees must be exactly an undisturbed run's, or the one failure the fault calls for.
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "program_run.h"
#include "sample_credentials.h"
#include "scratch_dir.h"

namespace vod {
namespace {

using vod::testing::kToken;
using vod::testing::kValid;
using vod::testing::Launch;
using vod::testing::Outcome;
using vod::testing::run_program;
using vod::testing::ScratchDir;
using vod::testing::Stream;

// The credential file the program reads.
enum class Input {
  kSmall,      // a regular file of two lines
  kLarge,      // a regular file of several MiB: many reads, a size query and a heap buffer
  kPipe,       // a pipe on standard input, read through /dev/stdin, larger than a pipe's buffer
  kMalformed,  // a small regular file that fails, so that the failure line is written
};

enum class Expect {
  kTokenLine,    // the token line, nothing on stderr, status 0
  kUnavailable,  // "credential is unavailable" on stderr, nothing on stdout, status 1
  kUsage,        // the usage line on stderr, status 1
  kSilent0,      // nothing on either stream, status 0
  kSilent1,      // nothing on either stream, status 1
};

// Which of the program's own calls of that kind fails.
constexpr int kEvery = 0;
constexpr int kLast = -1;
constexpr int kMiddle = -2;

struct FaultCase {
  const char* name;
  // strace's name for the call, or its class: openat, read, %fstat, writev, mmap, mremap.
  const char* call;
  const char* error;
  // 1 for the first of the program's own calls of that kind, kLast, kMiddle, or kEvery call.
  int when;
  Input input;
  Expect expect;
  // The standard stream closed at start, or -1.
  int closed = -1;
  // The path whose opening is counted; the credential file when null.
  const char* opened = nullptr;
  bool usage = false;
  // Text that marks the program's own calls of that kind in strace's log, for calls that are
  // not on the credential file's descriptor.
  const char* marker = nullptr;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const FaultCase kFaultCases[] = {
    {"OpenInterrupted", "openat", "EINTR", 1, Input::kSmall, Expect::kTokenLine},
    {"LargeOpenInterrupted", "openat", "EINTR", 1, Input::kLarge, Expect::kTokenLine},
    {"FirstReadInterrupted", "read", "EINTR", 1, Input::kSmall, Expect::kTokenLine},
    {"EndOfFileReadInterrupted", "read", "EINTR", 2, Input::kSmall, Expect::kTokenLine},
    {"LargeFirstReadInterrupted", "read", "EINTR", 1, Input::kLarge, Expect::kTokenLine},
    {"LargeSecondReadInterrupted", "read", "EINTR", 2, Input::kLarge, Expect::kTokenLine},
    {"LargeThirdReadInterrupted", "read", "EINTR", 3, Input::kLarge, Expect::kTokenLine},
    {"LargeLastReadInterrupted", "read", "EINTR", kLast, Input::kLarge, Expect::kTokenLine},
    {"PipeFirstReadInterrupted", "read", "EINTR", 1, Input::kPipe, Expect::kTokenLine},
    {"PipeSecondReadInterrupted", "read", "EINTR", 2, Input::kPipe, Expect::kTokenLine},
    {"PipeThirdReadInterrupted", "read", "EINTR", 3, Input::kPipe, Expect::kTokenLine},
    {"WriteInterrupted", "writev", "EINTR", 1, Input::kSmall, Expect::kTokenLine},
    {"LargeWriteInterrupted", "writev", "EINTR", 1, Input::kLarge, Expect::kTokenLine},
    {"WriteWouldBlock", "writev", "EAGAIN", 1, Input::kSmall, Expect::kTokenLine},

    {"OpenAccessDenied", "openat", "EACCES", 1, Input::kSmall, Expect::kUnavailable},
    {"OpenProcessOutOfDescriptors", "openat", "EMFILE", 1, Input::kSmall, Expect::kUnavailable},
    {"OpenSystemOutOfDescriptors", "openat", "ENFILE", 1, Input::kSmall, Expect::kUnavailable},
    {"OpenOutOfMemory", "openat", "ENOMEM", 1, Input::kSmall, Expect::kUnavailable},
    {"OpenSymlinkLoop", "openat", "ELOOP", 1, Input::kSmall, Expect::kUnavailable},
    {"OpenInputError", "openat", "EIO", 1, Input::kSmall, Expect::kUnavailable},
    {"OpenSocketAsFile", "openat", "ENXIO", 1, Input::kPipe, Expect::kUnavailable},
    {"OpenNameTooLong", "openat", "ENAMETOOLONG", 1, Input::kSmall, Expect::kUnavailable},
    {"FirstReadInputError", "read", "EIO", 1, Input::kSmall, Expect::kUnavailable},
    {"FirstReadOutOfMemory", "read", "ENOMEM", 1, Input::kSmall, Expect::kUnavailable},
    {"EndOfFileReadInputError", "read", "EIO", 2, Input::kSmall, Expect::kUnavailable},
    {"LargeFirstReadInputError", "read", "EIO", 1, Input::kLarge, Expect::kUnavailable},
    {"LargeMiddleReadInputError", "read", "EIO", kMiddle, Input::kLarge, Expect::kUnavailable},
    {"LargeLastReadInputError", "read", "EIO", kLast, Input::kLarge, Expect::kUnavailable},
    {"LargeMiddleReadOutOfMemory", "read", "ENOMEM", kMiddle, Input::kLarge, Expect::kUnavailable},
    {"PipeSecondReadInputError", "read", "EIO", 2, Input::kPipe, Expect::kUnavailable},
    {"PipeReadWouldBlock", "read", "EAGAIN", 1, Input::kPipe, Expect::kUnavailable},

    {"SizeQueryInputError", "%fstat", "EIO", 1, Input::kLarge, Expect::kTokenLine},
    {"SizeQueryOverflow", "%fstat", "EOVERFLOW", 1, Input::kLarge, Expect::kTokenLine},
    {"NoMemoryMapping", "mmap", "ENOMEM", kEvery, Input::kLarge, Expect::kTokenLine},
    {"NoMemoryMappingForAPipe", "mmap", "ENOMEM", kEvery, Input::kPipe, Expect::kTokenLine},
    {"NoMemoryRemapping", "mremap", "ENOMEM", kEvery, Input::kLarge, Expect::kTokenLine},

    {"TokenWriteInputError", "writev", "EIO", 1, Input::kSmall, Expect::kSilent1},
    {"TokenWriteDiskFull", "writev", "ENOSPC", 1, Input::kSmall, Expect::kSilent1},
    {"TokenWriteBrokenPipe", "writev", "EPIPE", 1, Input::kSmall, Expect::kSilent1},
    {"TokenWriteTooLarge", "writev", "EFBIG", 1, Input::kLarge, Expect::kSilent1},
    {"FailureLineWriteInputError", "writev", "EIO", 1, Input::kMalformed, Expect::kSilent1},
    {"FailureLineWriteDiskFull", "writev", "ENOSPC", 1, Input::kMalformed, Expect::kSilent1},

    {"CloseFails", "close", "EIO", 1, Input::kSmall, Expect::kTokenLine},
    {"LargeHugePageAdviceRefused", "madvise", "EINVAL", kEvery, Input::kLarge, Expect::kTokenLine},

    // The set-up before the file is read: nothing in it is needed to hand out the token.
    {"StandardStreamProbeFails", "fcntl", "EBADF", 1, Input::kSmall, Expect::kTokenLine, -1,
     nullptr, false, "F_GETFD"},
    {"CoreLimitRefused", "prlimit64", "EPERM", 1, Input::kSmall, Expect::kTokenLine, -1, nullptr,
     false, "RLIMIT_CORE, {rlim_cur=0, rlim_max=0}"},
    {"NotDumpableRefused", "prctl", "EINVAL", 1, Input::kSmall, Expect::kTokenLine, -1, nullptr,
     false, "PR_SET_DUMPABLE"},
    {"IgnoringSigpipeRefused", "rt_sigaction", "EINVAL", 1, Input::kSmall, Expect::kTokenLine, -1,
     nullptr, false, "SIGPIPE"},
    {"IgnoringSigxfszRefused", "rt_sigaction", "EINVAL", 1, Input::kSmall, Expect::kTokenLine, -1,
     nullptr, false, "SIGXFSZ"},

    // A closed stream still counts as the null device when /dev/null cannot be opened.
    {"ClosedStdoutWithoutDevNull", "openat", "ENOENT", 1, Input::kSmall, Expect::kSilent0, 1,
     "/dev/null"},
    {"ClosedStderrWithoutDevNull", "openat", "ENOENT", 1, Input::kMalformed, Expect::kSilent1, 2,
     "/dev/null"},
    {"ClosedStdinWithoutDevNull", "openat", "EACCES", 1, Input::kSmall, Expect::kTokenLine, 0,
     "/dev/null"},
    {"ClosedStdoutWithoutDevNullUsage", "openat", "ENOENT", 1, Input::kSmall, Expect::kUsage, 1,
     "/dev/null", true},
};

const std::vector<std::string> kStrace = {"/usr/bin/strace", "-f", "-qq", "-e", "signal=none"};

// What the program's environment needs beside the variable, for a traced run.
std::vector<std::string> traced_environment() {
#if defined(VOD_SANITIZE)
  // The leak checker stops a traced process.
  return {"ASAN_OPTIONS=detect_leaks=0"};
#else
  return {};
#endif
}

// Why the table cannot run here, or nullptr when it can.
const char* untraceable() {
#if !defined(__linux__)
  return "fault injection uses strace, which is Linux's";
#else
  if (access(kStrace.front().c_str(), X_OK) != 0) {
    return "strace is not installed (Debian package strace)";
  }
  // A container or a security module may refuse ptrace: then strace fails, not the program.
  static const bool traces = [] {
    Launch l;
    l.environment = traced_environment();
    l.tracer = kStrace;
    l.tracer.insert(l.tracer.end(), {"-o", "/dev/null"});
    const Outcome o = run_program(l);
    return o.status == 1 && o.err == "vazerazed-ovora-devo: usage: vazerazed-ovora-devo token\n";
  }();
  return traces ? nullptr : "strace cannot trace the program here (ptrace refused)";
#endif
}

// One strace log line: the call's name, its first argument and what it returned.
struct Call {
  std::string pid;
  std::string name;
  std::string first;
  std::string result;
  std::string line;
};

std::vector<Call> read_log(const std::string& path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::size_t at = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', at);
    const std::size_t equals = line.rfind(" = ");
    if (at == std::string::npos || open == std::string::npos || equals == std::string::npos) {
      continue;
    }
    Call call;
    call.pid = line.substr(0, line.find(' '));
    call.name = line.substr(at, open - at);
    const std::size_t comma = line.find_first_of(",)", open);
    call.first = line.substr(open + 1, comma - open - 1);
    std::istringstream(line.substr(equals + 3)) >> call.result;
    call.line = line;
    calls.push_back(call);
  }
  return calls;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    if (const char* why = untraceable()) {
      GTEST_SKIP() << why;
    }
    const FaultCase& c = GetParam();
    // Every mapping failing starves whatever else runs in the process.
    const bool maps_memory =
        c.when == kEvery && std::string(c.call).find("map") != std::string::npos;
#if defined(VOD_SANITIZE)
    if (maps_memory) {
      GTEST_SKIP() << "the sanitizer runtime maps memory of its own";
    }
#endif
    if (maps_memory && !vod::testing::launcher().empty()) {
      GTEST_SKIP() << "the launcher's own memory comes from the same calls (an emulator serves "
                      "even the program's brk from its own mappings)";
    }
  }

  Launch launch(const FaultCase& c) {
    Launch l;
    l.args = c.usage ? std::vector<std::string>{} : std::vector<std::string>{"token"};
    switch (c.input) {
      case Input::kSmall:
        l.credential_file = dir_.write("credentials.env", kValid);
        break;
      case Input::kLarge: {
        std::string content;
        while (content.size() < std::size_t{5} * 1024 * 1024) {
          content += "# a comment line that fills the file up\n";
        }
        l.credential_file = dir_.write("credentials.env", content + kValid);
        break;
      }
      case Input::kPipe:
        l.credential_file = "/dev/stdin";
        l.in = Stream::kFed;
        l.input = std::string(300 * 1024, '#') + "\n" + kValid;
        break;
      case Input::kMalformed:
        l.credential_file = dir_.write("credentials.env", "just words\n");
        break;
    }
    l.environment = traced_environment();
    Stream* streams[] = {&l.in, &l.out, &l.err};
    if (c.closed >= 0) {
      *streams[c.closed] = Stream::kClosed;
    }
    return l;
  }

  // The absolute occurrence, among its process's calls of that name, of the program's own call
  // that the row means: strace counts each process's calls apart, and the launcher, a sanitizer
  // or the C library may make calls of the same kind.
  std::optional<std::string> injection(const FaultCase& c, Launch l) {
    const std::string fault = std::string(":error=") + c.error;
    if (c.when == kEvery) {
      return std::string(c.call) + fault;
    }
    const std::string log = dir_.path() + "/calibration.log";
    l.tracer = kStrace;
    l.tracer.insert(l.tracer.end(), {"-o", log, "-e", std::string("trace=openat,") + c.call});
    (void)run_program(l);
    const std::string path = c.opened != nullptr ? c.opened : *l.credential_file;
    std::string fd;
    std::vector<std::pair<std::string, int>> own;  // name and its absolute occurrence
    std::map<std::string, int> seen;               // calls so far, by pid and name
    for (const Call& call : read_log(log)) {
      const int occurrence = ++seen[call.pid + " " + call.name];
      const bool opens_path =
          call.name == "openat" && call.line.find("\"" + path + "\"") != std::string::npos;
      if (opens_path && fd.empty()) {
        fd = call.result;
      }
      bool mine = false;
      if (c.marker != nullptr) {
        mine = call.name == c.call && call.line.find(c.marker) != std::string::npos;
      } else if (std::string(c.call) == "openat") {
        mine = opens_path;
      } else if (std::string(c.call) == "writev") {
        mine = call.name == "writev" && (call.first == "1" || call.first == "2");
      } else {
        mine = call.name != "openat" && !fd.empty() && call.first == fd;
      }
      if (mine) {
        own.emplace_back(call.name, occurrence);
      }
    }
    if (own.empty()) {
      return std::nullopt;
    }
    std::size_t index = 0;
    if (c.when == kLast) {
      index = own.size() - 1;
    } else if (c.when == kMiddle) {
      index = own.size() / 2;
    } else {
      index = static_cast<std::size_t>(c.when - 1);
    }
    if (index >= own.size()) {
      return std::nullopt;
    }
    return own[index].first + fault + ":when=" + std::to_string(own[index].second);
  }

  ScratchDir dir_;
};

TEST_P(FaultTest, ClientSeesExactly) {
  const FaultCase& c = GetParam();
  Launch l = launch(c);
  const std::optional<std::string> inject = injection(c, l);
  ASSERT_TRUE(inject) << "the program made no such call of its own";
  l.tracer = kStrace;
  l.tracer.insert(l.tracer.end(), {"-o", "/dev/null", "-e", "inject=" + *inject});
  const Outcome o = run_program(l);

  std::string out;
  std::string err;
  int status = 1;
  switch (c.expect) {
    case Expect::kTokenLine:
      out = kToken + "\n";
      status = 0;
      break;
    case Expect::kUnavailable:
      err = "vazerazed-ovora-devo: credential is unavailable\n";
      break;
    case Expect::kUsage:
      err = "vazerazed-ovora-devo: usage: vazerazed-ovora-devo token\n";
      break;
    case Expect::kSilent0:
      status = 0;
      break;
    case Expect::kSilent1:
      break;
  }
  EXPECT_EQ(o.signal, 0) << inject.value();
  EXPECT_EQ(o.out, out) << inject.value();
  EXPECT_EQ(o.err, err) << inject.value();
  EXPECT_EQ(o.status, status) << inject.value();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vod
