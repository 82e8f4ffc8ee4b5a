// Puts the standard descriptors in a state the program can rely on before it opens anything.
#include "standard_streams.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vod {
namespace {

bool is_closed(int fd) noexcept { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// In a bare chroot or sandbox /dev/null may be a plain file that a redirection created; what
// is written to it would be kept.
bool is_null_device(int fd) noexcept {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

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
  // open() takes the lowest free descriptor, so this fills the closed slots in order.
  while (any_closed) {
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) {
      break;
    }
    if (opened > STDERR_FILENO) {
      // Every slot is taken: a slot whose probe failed was open after all.
      closed[0] = closed[1] = closed[2] = false;
      close(opened);
      break;
    }
    if (!is_null_device(opened)) {
      close(opened);
      break;
    }
    closed[opened] = false;
  }
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
  return {closed[STDOUT_FILENO], closed[STDERR_FILENO]};
}

}  // namespace vod
