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
  bool discarded[3] = {false, false, false};
  for (int fd = 0; fd <= 2; ++fd) {
    if (!is_closed(fd)) {
      continue;
    }
    // open() returns the lowest free descriptor: this one, or a lower one left closed before.
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) {
      discarded[fd] = true;
      continue;
    }
    // Above it: the slot was open after all, and only its probe failed.
    if (opened > fd) {
      close(opened);
      continue;
    }
    if (opened < fd) {
      discarded[opened] = false;
      discarded[fd] = dup2(opened, fd) != fd;
    }
  }
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
  return {discarded[1], discarded[2]};
}

}  // namespace vod
