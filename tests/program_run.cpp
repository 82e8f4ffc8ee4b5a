// Runs the built program as a client would, with a controlled environment and standard streams.
#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "user_staging.h"

namespace vod::testing {
namespace {

// Starts a program in a forked child with chosen arguments, environment, descriptors, limits and
// user, then collects its output, exit status and peak memory. The constructor prepares files,
// pipes and argument arrays before the fork, because the child may only make async-signal-safe
// calls until its exec. finish() then feeds the input, runs the caller's hook, drains the output
// and reaps the child, in that order. The wait helpers let a hook act at a known moment by polling
// the child's state without reaping it. Settings from the environment win over those configured at
// build time, even when set to nothing.
std::string setting(const char* variable, const char* configured) {
  const char* value = std::getenv(variable);
  return value != nullptr ? value : configured;
}

// Splits on whitespace alone, with no quoting, so a path containing a space becomes two words.
// Blank text gives an empty list, which launcher() reports as running the program directly.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// A pipe or socket pair that no other child started meanwhile inherits.
void make_channel(Stream kind, int ends[2]) {
  int made = -1;
  if (kind == Stream::kSocket || kind == Stream::kDatagrams) {
    made = socketpair(AF_UNIX, kind == Stream::kSocket ? SOCK_STREAM : SOCK_DGRAM, 0, ends);
  } else {
    made = pipe(ends);
  }
  if (made != 0) {
    throw std::runtime_error("pipe or socketpair failed");
  }
  // A writing end that leaked into another child would keep the pipe open and hide its end from
  // the reader. The copies dup2() makes in the child do not carry this flag, so the program still
  // gets the descriptors meant for it.
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

bool is_channel(Stream stream) {
  return stream == Stream::kPipe || stream == Stream::kSocket || stream == Stream::kDatagrams;
}

// A short pause between two looks at a state that the program changes.
void look_again() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

int unread_bytes(int fd) {
  int unread = 0;
  if (ioctl(fd, FIONREAD, &unread) != 0) {
    throw std::runtime_error("FIONREAD failed");
  }
  return unread;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void child_fail() { _exit(kCouldNotStart); }

// Runs in the child and puts one standard stream on `fd`. `piped` is -1 where no channel was made,
// so asking for a pipe or socket there ends the child with kCouldNotStart.
void place(int fd, Stream stream, const std::string& capture, int piped) {
  int source = -1;
  switch (stream) {
    case Stream::kClosed:
      close(fd);
      return;
    case Stream::kCaptured:
      source = fd == 0 ? open("/dev/null", O_RDONLY) : open(capture.c_str(), O_WRONLY);
      break;
    case Stream::kDevFull:
      source = open("/dev/full", O_WRONLY);
      break;
    case Stream::kGoneReader: {
      int ends[2];
      if (pipe(ends) != 0) {
        child_fail();
      }
      close(ends[0]);
      source = ends[1];
      break;
    }
    case Stream::kFed:
    case Stream::kPipe:
    case Stream::kSocket:
    case Stream::kDatagrams:
      source = piped;
      break;
  }
  if (source < 0 || dup2(source, fd) < 0) {
    child_fail();
  }
  if (source != fd) {
    close(source);
  }
}

// Binds `file` over /dev/null in a mount namespace of the child's own.
bool replace_null_device(const std::string& file) {
#if defined(__linux__)
  // The order matters: the child first leaves the shared mount namespace, then makes every mount
  // private so that nothing spreads back, and only then binds the file. Otherwise the whole
  // system's /dev/null could be replaced.
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(file.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) == 0;
#else
  (void)file;
  return false;
#endif
}

void set_limit(int resource, const std::optional<rlim_t>& value) {
  if (value) {
    // Soft and hard limits are set alike, so an unprivileged program cannot raise its limit again.
    // An absent value keeps the limit inherited from the test.
    const rlimit limit{*value, *value};
    if (setrlimit(resource, &limit) != 0) {
      child_fail();
    }
  }
}

// Each datagram the program sends, until it has ended and none is left. A datagram socket
// reports no end of its own when the sender closes it.
std::vector<std::string> drain_datagrams(int fd, pid_t child) {
  std::vector<std::string> writes;
  std::vector<char> buffer(std::size_t{8} * 1024 * 1024);
  for (;;) {
    const ssize_t count = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // Zero is an empty datagram here, not an end of stream, and is kept as a write of its own.
    if (count >= 0) {
      writes.emplace_back(buffer.data(), static_cast<std::size_t>(count));
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      throw std::runtime_error("recv failed");
    }
    // The program may send and end between the failed recv() and this check, so the queue is
    // looked at once more before returning. The peek leaves a late datagram in place for the next
    // round.
    if (has_ended(child)) {
      // What it sent just before it ended is queued by now.
      if (recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_PEEK) < 0) {
        return writes;
      }
      continue;
    }
    // The wait is bounded to 10 ms because the child's end does not wake a datagram socket; the
    // loop has to come back and ask has_ended().
    pollfd ready{fd, POLLIN, 0};
    (void)poll(&ready, 1, 10);
  }
}

// Returns only when every copy of the writing end is closed, which is why the constructor closes
// the test's copy after the fork. A read error also ends it, with the bytes gathered so far.
std::string drain(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

void write_input(int fd, const std::string& input) {
  const char* at = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    const ssize_t written = write(fd, at, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A vanished reader shows up here as an error only because the constructor ignores SIGPIPE; by
    // default the signal would end the test process.
    if (written <= 0) {
      return;  // the program stopped reading
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

// WNOWAIT leaves the child to be reaped, so finish() can still collect its status and memory use.
// With WNOHANG a running child leaves si_pid at the zero set here; a failing waitid() counts as
// ended.
bool has_ended(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

bool datagram_fits(std::size_t size) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0) {
    return false;
  }
  // Sent without waiting, so a size the socket cannot take at once gives false instead of blocking
  // the test.
  const std::string datagram(size, 'd');
  const bool sent =
      send(ends[1], datagram.data(), size, MSG_DONTWAIT) == static_cast<ssize_t>(size);
  close(ends[0]);
  close(ends[1]);
  return sent;
}

bool sleeps(pid_t process) {
  // The main thread's own entry: an emulator answers for /proc/PID/stat of its own process.
  const std::string pid = std::to_string(process);
  const std::string stat = read_file("/proc/" + pid + "/task/" + pid + "/stat");
  // The command name stands in parentheses and may itself contain some, so the last one is sought.
  // In "7 (a)b) S 1" it is at index 6, and the state letter at index 8.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) {
    return true;
  }
  return stat[name_end + 2] == 'S';
}

bool wait_until_read(pid_t child, int fed) {
  // The pipe is checked before the child, so a program that reads everything and ends at once
  // still counts as having read it.
  while (unread_bytes(fed) != 0) {
    if (has_ended(child)) {
      ADD_FAILURE() << "the program ended before it read all of its input";
      return false;
    }
    look_again();
  }
  return true;
}

bool wait_until_blocked(pid_t child, int output) {
  // Both conditions are needed: a program may sleep before it has written, and may have written
  // without being blocked yet. One that wrote and ended is a zombie, not a sleeper, so the loop
  // reaches the has_ended() check.
  while (unread_bytes(output) == 0 || !sleeps(child)) {
    if (has_ended(child)) {
      ADD_FAILURE() << "the program ended before it blocked on its output";
      return false;
    }
    look_again();
  }
  return true;
}

const char* private_null_device_unsupported() {
#if !defined(__linux__)
  return "a private /dev/null needs Linux's mount namespaces";
#else
  if (geteuid() != 0) {
    return "a private /dev/null needs root";
  }
  // Tried once, in a child, since unshare() would otherwise move the test process itself into
  // another namespace. _exit() skips the exit handlers and buffered output copied from the test.
  static const bool works = [] {
    const pid_t child = fork();
    if (child == 0) {
      _exit(replace_null_device("/dev/zero") ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return works ? nullptr : "this system refuses a mount namespace (unshare) to the tests";
#endif
}

const char* unprivileged_user(std::optional<User>& user) {
  // An earlier value is dropped first, so `user` is empty both when the test is not root and when
  // no such user exists. Callers must check the returned reason to tell the two apart before
  // running anything.
  user.reset();
  if (geteuid() != 0) {
    return nullptr;
  }
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    return "running as root, and there is no user nobody to run as";
  }
  user = User{nobody->pw_uid, nobody->pw_gid};
  return nullptr;
}

const std::string& program_under_test() {
  static const std::string program = setting("VOD_TEST_PROGRAM", VOD_DEFAULT_PROGRAM);
  return program;
}

// glibc's start files give every program an ABI note, which musl's do not.
bool program_uses_musl() {
#if defined(__linux__)
  // Searches the raw bytes of the executable for the section's name, once per test process. A file
  // that cannot be read yields no bytes and so counts as musl.
  static const bool musl =
      read_file(program_under_test()).find(".note.ABI-tag") == std::string::npos;
  return musl;
#else
  return false;
#endif
}

const std::vector<std::string>& launcher() {
  static const std::vector<std::string> words =
      words_of(setting("VOD_TEST_LAUNCHER", VOD_DEFAULT_LAUNCHER));
  return words;
}

RunningProgram::RunningProgram(const Launch& launch) : launch_(launch) {
  // Applies to the whole test process and stays in force after this object is gone; write_input()
  // relies on it.
  std::signal(SIGPIPE, SIG_IGN);
  out_path_ = scratch_.write("stdout", "");
  err_path_ = scratch_.write("stderr", "");
  const std::string& out_path = out_path_;
  const std::string& err_path = err_path_;

  // A launcher or tracer is an absolute path and its options; the program then sees its own
  // path as its name.
  std::string program = launch.program.empty() ? program_under_test() : launch.program;
  std::vector<std::string> words = launch.tracer;
  // Marks where the tracer's words end. With two tracer words and one launcher word, only words[2]
  // and the program are staged for the other user; the tracer stays where it is.
  const std::size_t launched = words.size();
  words.insert(words.end(), launcher().begin(), launcher().end());
  if (launch.user) {
    program = staging().place(program, staged_folders_);
    for (std::size_t k = launched; k < words.size(); ++k) {
      words[k] = staging().place(words[k], staged_folders_);
    }
  }
  const bool direct = words.empty();
  // A chosen name can be used only when the program is executed directly. Behind a launcher or
  // tracer this word must be the real path, as that is how the program gets found.
  words.push_back(direct && !launch.name.empty() ? launch.name : program);
  const std::string executable = direct ? program : words.front();
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  // These pointers, and those in envp, refer to the strings' own storage, so `words` and `entries`
  // must not change from here until the exec.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> entries = launch.environment;
  if (launch.credential_file) {
    entries.push_back("QUILLFERN_VEDOV_CREDENTIAL_FILE=" + *launch.credential_file);
  }
  std::vector<char*> envp;
  for (std::string& entry : entries) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  int feed[2] = {-1, -1};
  if (launch.in == Stream::kFed || launch.input_fd != 0) {
    make_channel(Stream::kFed, feed);
  }
  if (feed[0] >= 0 && launch.nonblocking_in) {
    // The flag belongs to the open pipe end, not to the descriptor number, so it survives dup2()
    // in the child. The test's writing end stays blocking.
    fcntl(feed[0], F_SETFL, fcntl(feed[0], F_GETFL) | O_NONBLOCK);
  }
  // A client's pipe belongs to the user it starts the program as.
  if (feed[0] >= 0 && launch.user && fchown(feed[0], launch.user->uid, launch.user->gid) != 0) {
    throw std::runtime_error("fchown of the fed pipe failed");
  }
  int output[2] = {-1, -1};
  if (is_channel(launch.out)) {
    make_channel(launch.out, output);
    if (launch.nonblocking_out) {
      fcntl(output[1], F_SETFL, fcntl(output[1], F_GETFL) | O_NONBLOCK);
    }
  }
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // Restores what the test process changed, which a child would otherwise inherit.
    std::signal(SIGPIPE, SIG_DFL);
    set_limit(RLIMIT_AS, launch.address_space);
    set_limit(RLIMIT_FSIZE, launch.file_size);
    set_limit(RLIMIT_CORE, launch.core_size);
    // Relative paths for the null device and the executable are resolved after this change, so
    // they start from the new directory.
    if (!launch.working_directory.empty() && chdir(launch.working_directory.c_str()) != 0) {
      child_fail();
    }
    // Done while the child still has root's rights, and before the streams are placed: a captured
    // standard input opens /dev/null later and so gets the replacement too.
    if (!launch.null_device.empty() && !replace_null_device(launch.null_device)) {
      child_fail();
    }
    if (launch.input_fd > 2) {
      // dup2() onto itself would keep the close-on-exec flag.
      if (feed[0] == launch.input_fd ? fcntl(feed[0], F_SETFD, 0) != 0
                                     : dup2(feed[0], launch.input_fd) < 0) {
        child_fail();
      }
    }
    // Closing in order 0, 1, 2 after the others are placed keeps a closed slot closed.
    const Stream streams[3] = {launch.input_fd == 0 ? launch.in : Stream::kCaptured, launch.out,
                               launch.err};
    const std::string* captures[3] = {&out_path, &out_path, &err_path};
    const int piped[3] = {feed[0], output[1], -1};
    for (int fd = 0; fd < 3; ++fd) {
      if (streams[fd] != Stream::kClosed) {
        place(fd, streams[fd], *captures[fd], piped[fd]);
      }
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (streams[fd] == Stream::kClosed) {
        close(fd);
      }
    }
    // Groups go first, because after setuid() the process no longer has the right to change them.
    // The streams are already open by now, so the new user needs no access to the private scratch
    // directory.
    if (launch.user && (setgroups(0, nullptr) != 0 || setgid(launch.user->gid) != 0 ||
                        setuid(launch.user->uid) != 0)) {
      child_fail();
    }
    // Returns only on failure, which finish() then reports as status 127. On success the
    // close-on-exec ends shut here, so the program does not hold its own input pipe open for
    // writing.
    execve(executable.c_str(), argv.data(), envp.data());
    child_fail();
  }
  child_ = child;
  feed_ = feed[1];
  output_ = output[0];
  if (output[1] >= 0) {
    close(output[1]);
  }
  // A held input is watched through a reading end of the test's own: macOS counts a pipe's
  // unread bytes on that end only, where Linux answers on either.
  if (feed[0] >= 0 && launch.hold_input) {
    fed_reader_ = feed[0];
  } else if (feed[0] >= 0) {
    // With no reader left in the test, write_input() gets an error once the program stops reading,
    // instead of blocking on a full pipe.
    close(feed[0]);
  }
}

RunningProgram::~RunningProgram() {
  if (child_ > 0) {
    (void)finish();
  }
}

Outcome RunningProgram::finish() {
  const Launch& launch = launch_;
  // Cleared before anything can throw, so the destructor does not run finish() a second time. Call
  // finish() at most once: without a pid, wait4() would take any child.
  const pid_t child = std::exchange(child_, -1);
  if (feed_ >= 0) {
    write_input(feed_, launch.input);
    if (!launch.hold_input) {
      // Closing the writing end is what gives the program its end of input.
      close(std::exchange(feed_, -1));
    } else {
      (void)wait_until_read(child, fed_reader_);
    }
  }
  if (launch.while_running) {
    launch.while_running(child, output_);
  }
  if (feed_ >= 0) {
    close(std::exchange(feed_, -1));
  }
  if (fed_reader_ >= 0) {
    close(std::exchange(fed_reader_, -1));
  }
  Outcome outcome;
  if (output_ >= 0) {
    if (launch.out == Stream::kDatagrams) {
      outcome.writes = drain_datagrams(output_, child);
      for (const std::string& write : outcome.writes) {
        outcome.out += write;
      }
    } else {
      outcome.out = drain(output_);
    }
    close(std::exchange(output_, -1));
  }
  int wait_status = 0;
  rusage usage{};
  // Comes after the draining, since a program blocked on a full pipe would never end. wait4() is
  // used because it also reports this one child's resource usage.
  while (wait4(child, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
#if defined(__APPLE__)
  outcome.peak_resident = static_cast<std::size_t>(usage.ru_maxrss);
#else
  // Linux counts in KiB and macOS in bytes, so a reported 2048 becomes 2097152 here.
  outcome.peak_resident = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
#endif
  if (WIFEXITED(wait_status)) {
    outcome.status = WEXITSTATUS(wait_status);
  }
  if (WIFSIGNALED(wait_status)) {
    outcome.signal = WTERMSIG(wait_status);
    outcome.core_dumped = WCOREDUMP(wait_status);
  }
  bring_back(staged_folders_);
  // A channel's output was already drained above. For a closed, full or readerless stream the file
  // was never written to, so `out` is empty.
  if (!is_channel(launch.out)) {
    outcome.out = read_file(out_path_);
  }
  outcome.err = read_file(err_path_);
  return outcome;
}

// The temporary object lives until the Outcome is built, so the scratch files are read before its
// destructor removes them.
Outcome run_program(const Launch& launch) { return RunningProgram(launch).finish(); }

}  // namespace vod::testing
