// Puts the standard descriptors in a state the program can rely on before it opens anything.
#include "standard_streams.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vod {

bool prepare_standard_streams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // open() returns the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened == fd) {
      continue;
    }
    if (opened >= 0) {
      close(opened);
    }
    return false;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  return sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

}  // namespace vod
