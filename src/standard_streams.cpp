// Puts the standard descriptors in a state the program can rely on before it opens anything.
#include "standard_streams.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vod {
namespace {

bool is_closed(int fd) noexcept { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

void ignore(int signal) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  (void)sigaction(signal, &action, nullptr);
}

}  // namespace

StandardStreams prepare_standard_streams() noexcept {
  bool closed[3] = {false, false, false};
  bool any_closed = false;
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    closed[fd] = is_closed(fd);
    any_closed = any_closed || closed[fd];
  }
  // A pipe with no writer reads as the null device does, without trusting whatever the file
  // system holds at /dev/null. Its ends take the lowest free descriptors: every slot below the
  // reading end is open whatever its probe said, and only standard input keeps an end.
  int ends[2] = {-1, -1};
  if (any_closed && pipe(ends) == 0) {
    for (int fd = 0; fd < ends[0] && fd <= STDERR_FILENO; ++fd) {
      closed[fd] = false;
    }
    close(ends[1]);
    if (ends[0] == STDIN_FILENO) {
      closed[STDIN_FILENO] = false;
    } else {
      close(ends[0]);
    }
  }
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
  return {closed[STDOUT_FILENO], closed[STDERR_FILENO]};
}

}  // namespace vod
