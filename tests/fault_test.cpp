// System calls that fail or are interrupted, injected with strace into the real program: what the
// client sees must be exactly an undisturbed run's, or the one failure the fault calls for.
#include <algorithm>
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

namespace vod::testing {
namespace {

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
enum class Occurrence { kFirst, kSecond, kThird, kMiddle, kLast, kEvery };

// The standard stream closed when the program starts.
enum class Closed { kNone, kStdin, kStdout, kStderr };

struct FaultCase {
  const char* name;
  // strace's name for the call, or its class: openat, read, %fstat, writev, mmap, madvise. A
  // call the C library makes under another name (open, pipe) is matched by either.
  const char* call;
  // The error the call fails with, or "retval=N" for a call that returns N instead.
  const char* error;
  Occurrence when;
  Input input;
  Expect expect;
  Closed closed = Closed::kNone;
  bool usage = false;
  // Text that marks the program's own calls of that kind in strace's log, for calls that are
  // not on the credential file's descriptor, nor on a standard stream, nor an open.
  const char* marker = nullptr;
  // What the client sees instead where the program is built against musl, when that differs.
  std::optional<Expect> with_musl = std::nullopt;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// A fault that the program must ride out: the client sees an undisturbed run.
constexpr FaultCase survived(const char* name, const char* call, const char* error, Occurrence when,
                             Input input, const char* marker = nullptr) {
  return {name, call, error, when, input, Expect::kTokenLine, Closed::kNone, false, marker};
}

constexpr FaultCase interrupted(const char* name, const char* call, Occurrence when, Input input) {
  return survived(name, call, "EINTR", when, input);
}

// A failure to open or read the file: "credential is unavailable".
constexpr FaultCase unreadable(const char* name, const char* call, const char* error,
                               Occurrence when, Input input) {
  return {name, call, error, when, input, Expect::kUnavailable};
}

// The line cannot be written: status 1 and nothing more to say.
constexpr FaultCase unwritable(const char* name, const char* error, Input input) {
  return {name, "writev", error, Occurrence::kFirst, input, Expect::kSilent1};
}

// A set-up call before the file is read, refused: nothing in it is needed to hand out the token.
constexpr FaultCase refused_setup(const char* name, const char* call, const char* error,
                                  const char* marker) {
  return survived(name, call, error, Occurrence::kFirst, Input::kSmall, marker);
}

// A stream closed at start, and no pipe to be had for standard input: the stream still counts as
// the null device, and the run ends as it would have.
constexpr FaultCase closed_without_pipe(const char* name, Closed closed, const char* error,
                                        Input input, Expect expect, bool usage = false) {
  return {name, "pipe2", error, Occurrence::kFirst, input, expect, closed, usage, "pipe"};
}

// A row whose outcome depends on the C library the program is built against.
constexpr FaultCase with_musl(FaultCase c, Expect expect) {
  c.with_musl = expect;
  return c;
}

const FaultCase kFaultCases[] = {
    interrupted("OpenInterrupted", "openat", Occurrence::kFirst, Input::kSmall),
    interrupted("LargeOpenInterrupted", "openat", Occurrence::kFirst, Input::kLarge),
    interrupted("FirstReadInterrupted", "read", Occurrence::kFirst, Input::kSmall),
    interrupted("EndOfFileReadInterrupted", "read", Occurrence::kSecond, Input::kSmall),
    interrupted("LargeFirstReadInterrupted", "read", Occurrence::kFirst, Input::kLarge),
    interrupted("LargeSecondReadInterrupted", "read", Occurrence::kSecond, Input::kLarge),
    interrupted("LargeThirdReadInterrupted", "read", Occurrence::kThird, Input::kLarge),
    interrupted("LargeLastReadInterrupted", "read", Occurrence::kLast, Input::kLarge),
    interrupted("PipeFirstReadInterrupted", "read", Occurrence::kFirst, Input::kPipe),
    interrupted("PipeSecondReadInterrupted", "read", Occurrence::kSecond, Input::kPipe),
    interrupted("PipeThirdReadInterrupted", "read", Occurrence::kThird, Input::kPipe),
    interrupted("WriteInterrupted", "writev", Occurrence::kFirst, Input::kSmall),
    interrupted("LargeWriteInterrupted", "writev", Occurrence::kFirst, Input::kLarge),
    survived("WriteWouldBlock", "writev", "EAGAIN", Occurrence::kFirst, Input::kSmall),
    survived("PipeReadWouldBlock", "read", "EAGAIN", Occurrence::kFirst, Input::kPipe),
    survived("PipeLaterReadWouldBlock", "read", "EAGAIN", Occurrence::kSecond, Input::kPipe),

    unreadable("OpenAccessDenied", "openat", "EACCES", Occurrence::kFirst, Input::kSmall),
    unreadable("OpenProcessOutOfDescriptors", "openat", "EMFILE", Occurrence::kFirst,
               Input::kSmall),
    unreadable("OpenSystemOutOfDescriptors", "openat", "ENFILE", Occurrence::kFirst, Input::kSmall),
    unreadable("OpenOutOfMemory", "openat", "ENOMEM", Occurrence::kFirst, Input::kSmall),
    unreadable("OpenSymlinkLoop", "openat", "ELOOP", Occurrence::kFirst, Input::kSmall),
    unreadable("OpenInputError", "openat", "EIO", Occurrence::kFirst, Input::kSmall),
    unreadable("OpenSocketAsFile", "openat", "ENXIO", Occurrence::kFirst, Input::kPipe),
    unreadable("OpenNameTooLong", "openat", "ENAMETOOLONG", Occurrence::kFirst, Input::kSmall),
    unreadable("FirstReadInputError", "read", "EIO", Occurrence::kFirst, Input::kSmall),
    unreadable("FirstReadOutOfMemory", "read", "ENOMEM", Occurrence::kFirst, Input::kSmall),
    unreadable("EndOfFileReadInputError", "read", "EIO", Occurrence::kSecond, Input::kSmall),
    unreadable("LargeFirstReadInputError", "read", "EIO", Occurrence::kFirst, Input::kLarge),
    unreadable("LargeMiddleReadInputError", "read", "EIO", Occurrence::kMiddle, Input::kLarge),
    unreadable("LargeLastReadInputError", "read", "EIO", Occurrence::kLast, Input::kLarge),
    unreadable("LargeMiddleReadOutOfMemory", "read", "ENOMEM", Occurrence::kMiddle, Input::kLarge),
    unreadable("PipeSecondReadInputError", "read", "EIO", Occurrence::kSecond, Input::kPipe),

    survived("SizeQueryInputError", "%fstat", "EIO", Occurrence::kFirst, Input::kLarge),
    survived("SizeQueryOverflow", "%fstat", "EOVERFLOW", Occurrence::kFirst, Input::kLarge),
    // glibc's allocator falls back on the program break when mappings are refused; musl's maps
    // every block of this size, and has no such fallback.
    with_musl(survived("NoMemoryMapping", "mmap", "ENOMEM", Occurrence::kEvery, Input::kLarge,
                       "MAP_ANONYMOUS"),
              Expect::kUnavailable),
    with_musl(survived("NoMemoryMappingForAPipe", "mmap", "ENOMEM", Occurrence::kEvery,
                       Input::kPipe, "MAP_ANONYMOUS"),
              Expect::kUnavailable),
    survived("CloseFails", "close", "EIO", Occurrence::kFirst, Input::kSmall),
    survived("LargeHugePageAdviceRefused", "madvise", "EINVAL", Occurrence::kEvery, Input::kLarge,
             "MADV_HUGEPAGE"),

    unwritable("TokenWriteInputError", "EIO", Input::kSmall),
    unwritable("TokenWriteDiskFull", "ENOSPC", Input::kSmall),
    unwritable("TokenWriteBrokenPipe", "EPIPE", Input::kSmall),
    unwritable("TokenWriteTooLarge", "EFBIG", Input::kLarge),
    unwritable("FailureLineWriteInputError", "EIO", Input::kMalformed),
    unwritable("FailureLineWriteDiskFull", "ENOSPC", Input::kMalformed),
    // A write that takes nothing and reports no error is no progress: retried, it could spin.
    unwritable("TokenWriteTakesNothing", "retval=0", Input::kSmall),

    refused_setup("StandardStreamProbeFails", "fcntl", "EBADF", "F_GETFD"),
    survived("StandardOutputProbeFails", "fcntl", "EBADF", Occurrence::kSecond, Input::kSmall,
             "F_GETFD"),
    refused_setup("CoreLimitRefused", "prlimit64", "EPERM",
                  "RLIMIT_CORE, {rlim_cur=0, rlim_max=0}"),
    refused_setup("NotDumpableRefused", "prctl", "EINVAL", "PR_SET_DUMPABLE"),
    refused_setup("IgnoringSigpipeRefused", "rt_sigaction", "EINVAL", "SIGPIPE"),
    refused_setup("IgnoringSigxfszRefused", "rt_sigaction", "EINVAL", "SIGXFSZ"),

    closed_without_pipe("ClosedStdoutWithoutPipe", Closed::kStdout, "ENFILE", Input::kSmall,
                        Expect::kSilent0),
    closed_without_pipe("ClosedStderrWithoutPipe", Closed::kStderr, "ENFILE", Input::kMalformed,
                        Expect::kSilent1),
    closed_without_pipe("ClosedStdinWithoutPipe", Closed::kStdin, "EMFILE", Input::kSmall,
                        Expect::kTokenLine),
    closed_without_pipe("ClosedStdoutWithoutPipeUsage", Closed::kStdout, "ENFILE", Input::kSmall,
                        Expect::kUsage, true),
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

// The other name under which a C library may make the same call: musl opens with open and makes
// a pipe with pipe where the kernel has them, glibc with openat and pipe2.
std::string other_name(const std::string& call) {
  if (call == "openat") {
    return "open";
  }
  if (call == "pipe2") {
    return "pipe";
  }
  return call;
}

bool is_call(const std::string& name, const std::string& call) {
  return name == call || name == other_name(call);
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    if (const char* why = untraceable()) {
      GTEST_SKIP() << why;
    }
    const FaultCase& c = GetParam();
    // Every mapping failing starves whatever else runs in the process.
    const bool maps_memory = c.when == Occurrence::kEvery && std::string(c.call) == "mmap";
#if defined(VOD_SANITIZE)
    if (maps_memory) {
      GTEST_SKIP() << "the sanitizer runtime maps memory of its own";
    }
#endif
    if (maps_memory && !launcher().empty()) {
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
    switch (c.closed) {
      case Closed::kNone:
        break;
      case Closed::kStdin:
        l.in = Stream::kClosed;
        break;
      case Closed::kStdout:
        l.out = Stream::kClosed;
        break;
      case Closed::kStderr:
        l.err = Stream::kClosed;
        break;
    }
    return l;
  }

  // What strace is to inject: the row's fault on the program's own call that the row means,
  // found in an undisturbed, traced run. strace counts each process's calls apart, and the
  // launcher, a sanitizer or the C library may make calls of the same kind, so a single call is
  // named by its absolute occurrence among its process's calls of that name. Nothing when the
  // program made no such call of its own; `report` then says what that run did.
  std::optional<std::string> injection(const FaultCase& c, Launch l, std::string& report) {
    const std::string log = dir_.path() + "/calibration.log";
    l.tracer = kStrace;
    const std::string traced =
        std::string("trace=openat,open,") + c.call + "," + other_name(c.call);
    l.tracer.insert(l.tracer.end(), {"-o", log, "-e", traced});
    const Outcome undisturbed = run_program(l);
    int calls = 0;
    const std::string& path = *l.credential_file;
    std::string fd;
    std::vector<std::pair<std::string, int>> own;  // name and its absolute occurrence
    std::map<std::string, int> seen;               // calls so far, by pid and name
    for (const Call& call : read_log(log)) {
      const int occurrence = ++seen[call.pid + " " + call.name];
      calls += is_call(call.name, c.call) ? 1 : 0;
      const bool opens_path =
          is_call(call.name, "openat") && call.line.find("\"" + path + "\"") != std::string::npos;
      if (opens_path && fd.empty()) {
        fd = call.result;
      }
      bool mine = false;
      if (c.marker != nullptr) {
        mine = is_call(call.name, c.call) && call.line.find(c.marker) != std::string::npos;
      } else if (std::string(c.call) == "openat") {
        mine = opens_path;
      } else if (std::string(c.call) == "writev") {
        mine = call.name == "writev" && (call.first == "1" || call.first == "2");
      } else {
        mine = !is_call(call.name, "openat") && !fd.empty() && call.first == fd;
      }
      if (mine) {
        own.emplace_back(call.name, occurrence);
      }
    }
    // A launcher may make calls of the other name of its own (valgrind makes a pipe with pipe):
    // the other name stands for the program's call only where the program made none by the
    // row's own.
    const bool by_own_name = std::any_of(own.begin(), own.end(),
                                         [&c](const auto& call) { return call.first == c.call; });
    if (by_own_name) {
      own.erase(std::remove_if(own.begin(), own.end(),
                               [&c](const auto& call) { return call.first != c.call; }),
                own.end());
    }
    const std::string error = c.error;
    const std::string fault = (error.find('=') != std::string::npos ? ":" : ":error=") + error;
    report = "the undisturbed run ended with status " + std::to_string(undisturbed.status) +
             ", signal " + std::to_string(undisturbed.signal) + ", " + std::to_string(calls) +
             " traced calls of that name, stderr: " + undisturbed.err;
    if (own.empty()) {
      return std::nullopt;
    }
    std::size_t index = 0;
    switch (c.when) {
      case Occurrence::kEvery:
        return own.front().first + fault;
      case Occurrence::kFirst:
        index = 0;
        break;
      case Occurrence::kSecond:
        index = 1;
        break;
      case Occurrence::kThird:
        index = 2;
        break;
      case Occurrence::kMiddle:
        index = own.size() / 2;
        break;
      case Occurrence::kLast:
        index = own.size() - 1;
        break;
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
  std::string report;
  const std::optional<std::string> inject = injection(c, l, report);
  ASSERT_TRUE(inject) << "an undisturbed run made no such call of its own: the row faults nothing; "
                      << report;
  l.tracer = kStrace;
  l.tracer.insert(l.tracer.end(), {"-o", "/dev/null", "-e", "inject=" + *inject});
  const Outcome o = run_program(l);

  std::string out;
  std::string err;
  int status = 1;
  switch (c.with_musl && program_uses_musl() ? *c.with_musl : c.expect) {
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
}  // namespace vod::testing
