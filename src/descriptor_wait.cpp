// Waits, a bounded time at most, until a non-blocking descriptor is ready for the next call.
#include "descriptor_wait.h"

#include <cerrno>

#include <poll.h>

namespace vod {

Wait wait_ready(int fd, bool for_writing) noexcept {
  constexpr int kRetryAfterMilliseconds = 500;
  pollfd ready{fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  for (;;) {
    const int count = poll(&ready, 1, kRetryAfterMilliseconds);
    if (count > 0) {
      return Wait::kReady;
    }
    if (count == 0) {
      return Wait::kTimedOut;
    }
    if (errno != EINTR) {
      return Wait::kFailed;
    }
  }
}

}  // namespace vod
