// Waits, a bounded time at most, until a non-blocking descriptor is ready for the next call.
#include "descriptor_wait.h"

#include <cerrno>

#include <poll.h>

namespace vod {

bool wait_ready(int fd, bool for_writing) noexcept {
  constexpr int kRetryAfterMilliseconds = 500;
  pollfd ready{fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  for (;;) {
    if (poll(&ready, 1, kRetryAfterMilliseconds) >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

}  // namespace vod
