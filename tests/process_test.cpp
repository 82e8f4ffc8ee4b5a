// What the process meets from its client and its system: a stalled reader, load, signals that
// dump core, and users other than root.
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_run.h"
#include "sample_credentials.h"
#include "scratch_dir.h"

namespace vod::testing {
namespace {

class ProcessTest : public ::testing::Test {
 protected:
  // The file comes through standard input, held open: the program waits in its read.
  static Launch held_stdin() {
    Launch l;
    l.args = {"token"};
    l.credential_file = "/dev/stdin";
    l.in = Stream::kFed;
    l.input = kValid;
    l.hold_input = true;
    return l;
  }
  Launch launch(const std::string& content) {
    Launch l;
    l.args = {"token"};
    l.credential_file = dir_.write("credentials.env", content);
    return l;
  }
  ScratchDir dir_;
};

#if defined(__linux__)
// A peer that stops reading a full non-blocking socket, and keeps it open, is never reported as
// writable: the program must find out by writing again, and fail. What the peer's shutdown does
// to the writer is the system's; this is Linux's.
TEST_F(ProcessTest, NonBlockingSocketWhosePeerStopsReading) {
  Launch l = launch(kUrlLine + "OPENAI_API_KEY=" + long_token() + "\n");
  l.out = Stream::kSocket;
  l.nonblocking_out = true;
  l.while_running = [](pid_t child, int output) {
    if (!wait_until_blocked(child, output)) {
      return;
    }
    ASSERT_EQ(shutdown(output, SHUT_RD), 0);
    // Far beyond the program's own retry, under any launcher: it waits for ever otherwise.
    constexpr int kPatienceSeconds = 300;
    for (int k = 0; k < kPatienceSeconds * 100 && !has_ended(child); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!has_ended(child)) {
      kill(child, SIGKILL);
      ADD_FAILURE() << "the program still waited " << kPatienceSeconds
                    << " s after its reader stopped reading";
    }
  };
  const Outcome o = run_program(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 1);
}
#endif

// The token and its line feed leave in one write, which a datagram socket keeps apart: in a pipe
// that runs share (xargs -P, a job runner), a line of at most PIPE_BUF bytes then stays whole.
TEST_F(ProcessTest, TokenLineLeavesInOneWrite) {
  const std::string tokens[] = {kToken, std::string(100 * 1024, 't')};
  for (const std::string& token : tokens) {
    if (token.size() > 1024 && !datagram_fits(token.size() + 1)) {
      GTEST_SKIP() << "this system's datagram sockets take no " << token.size() + 1 << " bytes";
    }
    Launch l = launch(kUrlLine + "OPENAI_API_KEY=" + token + "\n");
    l.out = Stream::kDatagrams;
    const Outcome o = run_program(l);
    ASSERT_EQ(o.writes.size(), 1U) << "a token of " << token.size() << " bytes";
    EXPECT_TRUE(o.writes[0] == token + "\n") << "a token of " << token.size() << " bytes";
    EXPECT_EQ(o.status, 0);
  }
}

// Many clients at once against one file: every run gives the token. Checks correctness, not time.
// One thread starts them all: forking from many threads is more than an emulator can take.
TEST_F(ProcessTest, ThousandsOfConcurrentRuns) {
  const int runs = launcher().empty() ? 3000 : 300;
  constexpr std::size_t kAtOnce = 32;
  const Launch l = launch(kValid);
  std::deque<std::unique_ptr<RunningProgram>> running;
  int started = 0;
  int wrong = 0;
  while (started < runs || !running.empty()) {
    if (started < runs && running.size() < kAtOnce) {
      running.push_back(std::make_unique<RunningProgram>(l));
      ++started;
      continue;
    }
    const Outcome o = running.front()->finish();
    running.pop_front();
    if (o.out != kToken + "\n" || !o.err.empty() || o.status != 0) {
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << runs << " runs";
}

// Killed by a signal that dumps core, while it holds the file and waits for the rest of it,
// with no limit on core files: no core file may hold the secret. A launcher that writes core
// files of its own (an emulator's, valgrind's) writes them here too, and is checked the same way.
TEST_F(ProcessTest, NoCoreDumpHoldsTheToken) {
  Launch l = held_stdin();
  l.core_size = RLIM_INFINITY;
  l.working_directory = dir_.path();
  std::string limits;
  l.while_running = [&limits](pid_t child, int) {
    limits = read_file("/proc/" + std::to_string(child) + "/limits");
    kill(child, SIGQUIT);
  };
  const Outcome o = run_program(l);
  // Where the system shows a process's limits, the core-size limit itself must be zero.
  if (!limits.empty()) {
    const std::size_t line = limits.find("Max core file size");
    ASSERT_NE(line, std::string::npos) << limits;
    std::istringstream fields(limits.substr(line + std::strlen("Max core file size")));
    std::string soft;
    fields >> soft;
    EXPECT_EQ(soft, "0") << limits;
  }
  EXPECT_EQ(o.signal, SIGQUIT);
  EXPECT_FALSE(o.core_dumped);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.rfind("core", 0), std::string::npos) << "core file " << name;
    EXPECT_EQ(read_file(entry.path().string()).find(kToken), std::string::npos) << name;
  }
}

#if defined(__linux__)
// Once it has made itself not dumpable, the program's memory is closed to other processes of its
// user that open it from then on: its /proc entries belong to root, whoever runs it. One that
// opened them in the first moments after exec, before that, keeps its access.
TEST_F(ProcessTest, MemoryClosedToTheSameUser) {
  std::optional<User> user;
  if (const char* why = unprivileged_user(user)) {
    GTEST_SKIP() << why;
  }
  Launch l = held_stdin();
  l.user = user;
  struct stat entry {};
  int found = -1;
  l.while_running = [&](pid_t child, int) {
    found = stat(("/proc/" + std::to_string(child) + "/mem").c_str(), &entry);
  };
  const Outcome o = run_program(l);
  ASSERT_NE(o.status, kCouldNotStart) << "could not start it as another user";
  ASSERT_EQ(found, 0);
  EXPECT_EQ(entry.st_uid, 0U);
  EXPECT_EQ(o.out, kToken + "\n");
  EXPECT_EQ(o.status, 0);
}
#endif

// A non-dumpable process's /proc entries belong to root; the program must still open its own
// standard input and inherited descriptors by path when it runs as another user.
TEST_F(ProcessTest, DescriptorPathsWorkForAnotherUser) {
  std::optional<User> user;
  if (const char* why = unprivileged_user(user)) {
    GTEST_SKIP() << why;
  }
  for (const int fd : {0, 3, 5}) {
    Launch l;
    l.args = {"token"};
    l.in = Stream::kFed;
    l.input = kValid;
    l.input_fd = fd;
    l.credential_file = fd == 0 ? std::string("/dev/stdin") : "/dev/fd/" + std::to_string(fd);
    l.user = user;
    const Outcome o = run_program(l);
    ASSERT_NE(o.status, kCouldNotStart) << "could not start it as another user";
    EXPECT_EQ(o.out, kToken + "\n") << *l.credential_file;
    EXPECT_EQ(o.err, "") << *l.credential_file;
    EXPECT_EQ(o.status, 0) << *l.credential_file;
  }
}

}  // namespace
}  // namespace vod::testing
