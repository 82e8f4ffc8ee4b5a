// Runs the built program as a client would, with a controlled environment and standard streams.
#include "program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_dir.h"

namespace vod::testing {
namespace {

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void child_fail() { _exit(127); }

void place(int fd, Stream stream, const std::string& capture, int fed) {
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
      source = fed;
      break;
  }
  if (source < 0 || dup2(source, fd) < 0) {
    child_fail();
  }
  if (source != fd) {
    close(source);
  }
}

void write_input(int fd, const std::string& input) {
  const char* at = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    const ssize_t written = write(fd, at, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // the program stopped reading
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::vector<std::string> wrapper() {
  std::vector<std::string> words;
  const char* value = std::getenv("VOD_TEST_WRAPPER");
  std::istringstream in(value != nullptr ? value : "");
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

Outcome run_program(const Launch& launch) {
  std::signal(SIGPIPE, SIG_IGN);
  const ScratchDir scratch;
  const std::string out_path = scratch.write("stdout", "");
  const std::string err_path = scratch.write("stderr", "");

  // VOD_TEST_WRAPPER, an absolute path and its options, runs the program under a tool such as
  // valgrind; the program then sees its own path as its name.
  std::vector<std::string> words = wrapper();
  const std::string executable = words.empty() ? launch.program : words.front();
  if (words.empty()) {
    words.push_back(launch.name.empty() ? launch.program : launch.name);
  } else {
    words.push_back(launch.program);
  }
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::string variable;
  std::vector<char*> envp;
  if (launch.credential_file) {
    variable = "QUILLFERN_VEDOV_CREDENTIAL_FILE=" + *launch.credential_file;
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  int feed[2] = {-1, -1};
  if (launch.in == Stream::kFed && pipe(feed) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    if (feed[1] >= 0) {
      close(feed[1]);
    }
    if (launch.address_space) {
      const rlimit limit{*launch.address_space, *launch.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) {
        child_fail();
      }
    }
    // Closing in order 0, 1, 2 after the others are placed keeps a closed slot closed.
    const Stream streams[3] = {launch.in, launch.out, launch.err};
    const std::string* captures[3] = {&out_path, &out_path, &err_path};
    for (int fd = 0; fd < 3; ++fd) {
      if (streams[fd] != Stream::kClosed) {
        place(fd, streams[fd], *captures[fd], feed[0]);
      }
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (streams[fd] == Stream::kClosed) {
        close(fd);
      }
    }
    execve(executable.c_str(), argv.data(), envp.data());
    child_fail();
  }
  if (feed[0] >= 0) {
    close(feed[0]);
    write_input(feed[1], launch.input);
    close(feed[1]);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  Outcome outcome;
  if (WIFEXITED(wait_status)) {
    outcome.status = WEXITSTATUS(wait_status);
  }
  if (WIFSIGNALED(wait_status)) {
    outcome.signal = WTERMSIG(wait_status);
  }
  outcome.out = read_file(out_path);
  outcome.err = read_file(err_path);
  return outcome;
}

}  // namespace vod::testing
