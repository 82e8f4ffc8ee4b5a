// Runs the built program as a client would, with a controlled environment and standard streams.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

#include "scratch_dir.h"

namespace vod::testing {

// What the child's descriptor 0, 1 or 2 is when the program starts.
enum class Stream {
  kCaptured,    // a file read back after the run (standard input: /dev/null)
  kClosed,      // closed before the program starts
  kDevFull,     // /dev/full
  kGoneReader,  // a pipe whose reading end is already closed
  kFed,         // standard input only: a pipe fed with Launch::input while the program runs
  kPipe,        // standard output only: a pipe drained once Launch::while_running returns
  kSocket,      // standard output only: a stream socket, drained like kPipe
  kDatagrams,   // standard output only: a datagram socket; each write is kept apart
};

// A user and group to run the program as.
struct User {
  uid_t uid;
  gid_t gid;
};

struct Launch {
  // The program under test when empty.
  std::string program;
  // argv[0] as the program sees it; the program's path when empty. A launcher sets its own.
  std::string name;
  std::vector<std::string> args;
  // The whole environment is this one variable, or nothing when it is absent.
  std::optional<std::string> credential_file;
  // Further NAME=VALUE entries, for a tool that runs with the program.
  std::vector<std::string> environment;
  Stream in = Stream::kCaptured;
  Stream out = Stream::kCaptured;
  Stream err = Stream::kCaptured;
  // What a kFed pipe carries, and the child's descriptor it is placed on: standard input, or
  // another one for a /dev/fd/N path (standard input is then /dev/null).
  std::string input;
  int input_fd = 0;
  // The fed pipe's reading end is non-blocking, as a client may hand it over.
  bool nonblocking_in = false;
  // The fed pipe stays open, and the program waiting for its end, until while_running returns;
  // while_running is called once the program has read all of the input.
  bool hold_input = false;
  // The kPipe or kSocket standard output is non-blocking, as a parent may hand it over.
  bool nonblocking_out = false;
  // Limits for the program: RLIMIT_AS, RLIMIT_FSIZE and RLIMIT_CORE.
  std::optional<rlim_t> address_space;
  std::optional<rlim_t> file_size;
  std::optional<rlim_t> core_size;
  // Runs the program as this user and group (the test must be root), or as the test's own.
  std::optional<User> user;
  // A file the program sees in place of /dev/null, in a mount namespace of its own (Linux, as
  // root; see private_null_device_unsupported()).
  std::string null_device;
  // The program's working directory; the test's when empty.
  std::string working_directory;
  // Words put before the launcher and the program, such as a tracer with its options.
  std::vector<std::string> tracer;
  // Called once the program runs, with its pid and the test's end of a kPipe, kSocket or
  // kDatagrams standard output (else -1), before that output is read.
  std::function<void(pid_t child, int output)> while_running;
};

struct Outcome {
  std::string out;
  std::string err;
  // The exit status, or -1 when the program did not exit normally.
  int status = -1;
  // The signal that ended the program, or 0.
  int signal = 0;
  bool core_dumped = false;
  // The most memory the child held resident at once, in bytes, from before the exec on (the
  // system's ru_maxrss).
  std::size_t peak_resident = 0;
  // A kDatagrams standard output: each write the program made, in order (`out` joins them).
  std::vector<std::string> writes;
};

// For a test that must not run the program as root: leaves `user` empty when the test is not
// root (the program runs as the test's own user), or sets it to user nobody when it is. Returns
// why no such user can be had, or nullptr.
const char* unprivileged_user(std::optional<User>& user);

// Why Launch::null_device cannot be used here, or nullptr when it can.
const char* private_null_device_unsupported();

// Status of a child that could not set itself up or start the program.
inline constexpr int kCouldNotStart = 127;

// Writes all of `input` to `fd`, resuming after short or interrupted writes; stops early, quietly,
// when the reader has gone.
void write_input(int fd, const std::string& input);

// Whether the child has ended, without reaping it.
bool has_ended(pid_t child);

// Whether the process (or the main thread of this one) sleeps in the system, waiting; true where
// the system shows no process states.
bool sleeps(pid_t process);

// Whether a datagram of `size` bytes can be sent here over a local socket pair.
bool datagram_fits(std::size_t size);

// Waits until the program has read all that its input pipe holds, where `fed` is a reading end
// of that pipe (macOS counts unread bytes only there). Fails the test, and returns false, if the
// program ends first.
bool wait_until_read(pid_t child, int fed);

// Waits until the program has written to `output` and sleeps in the system, as it does once
// the reader's end is full. Where the system shows no process states, only until it has written.
// Fails the test, and returns false, if the program ends first.
bool wait_until_blocked(pid_t child, int output);

// Starts the program; finish() then feeds its input, calls while_running, reads its output and
// waits for it to end. Any number may run at once from one thread.
class RunningProgram {
 public:
  explicit RunningProgram(const Launch& launch);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();

  Outcome finish();

 private:
  Launch launch_;
  ScratchDir scratch_;
  std::string out_path_;
  std::string err_path_;
  pid_t child_ = -1;
  int feed_ = -1;
  // The test's own reading end of a held input's pipe.
  int fed_reader_ = -1;
  int output_ = -1;
  // Log folders of a launcher that were staged for another user, and where they belong.
  std::vector<std::pair<std::string, std::string>> staged_folders_;
};

Outcome run_program(const Launch& launch);

// The program the contract tests check: VOD_TEST_PROGRAM from the environment, else the one
// chosen when configuring (by default the one built alongside).
const std::string& program_under_test();

// Whether the program under test is a Linux program built against musl rather than glibc.
bool program_uses_musl();

// The command that starts it, from VOD_TEST_LAUNCHER in the environment, else the one chosen
// when configuring; empty when the program runs directly.
const std::vector<std::string>& launcher();

}  // namespace vod::testing
