// Runs the built program as a client would, with a controlled environment and standard streams.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace vod::testing {

// What the child's descriptor 0, 1 or 2 is when the program starts.
enum class Stream {
  kCaptured,    // a file read back after the run (standard input: /dev/null)
  kClosed,      // closed before the program starts
  kDevFull,     // /dev/full
  kGoneReader,  // a pipe whose reading end is already closed
  kFed,         // standard input only: a pipe fed with Launch::input while the program runs
};

struct Launch {
  std::string program;
  // argv[0] as the program sees it; the program's path when empty.
  std::string name;
  std::vector<std::string> args;
  // The whole environment is this one variable, or nothing when it is absent.
  std::optional<std::string> credential_file;
  Stream in = Stream::kCaptured;
  Stream out = Stream::kCaptured;
  Stream err = Stream::kCaptured;
  std::string input;
  // RLIMIT_AS for the program, when set.
  std::optional<rlim_t> address_space;
};

struct Outcome {
  std::string out;
  std::string err;
  // The exit status, or -1 when the program did not exit normally.
  int status = -1;
  // The signal that ended the program, or 0.
  int signal = 0;
};

Outcome run_program(const Launch& launch);

// The tool that runs the program, from VOD_TEST_WRAPPER; empty when it runs directly.
std::vector<std::string> wrapper();

}  // namespace vod::testing
