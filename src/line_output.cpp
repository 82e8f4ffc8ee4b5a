// Writes a line to a descriptor in full, whatever the descriptor does to a single write.
#include "line_output.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "descriptor_wait.h"

namespace vod {

bool write_all(int fd, iovec* parts, std::size_t count, std::size_t max_per_call) noexcept {
  std::size_t first = 0;
  // A list made up of empty parts ends here as a success; passed on to writev() it would write 0
  // bytes, which counts as a failure below.
  while (first < count && parts[first].iov_len == 0) {
    ++first;
  }
  while (first < count) {
    iovec window[kMaxLineParts];
    std::size_t used = 0;
    std::size_t total = 0;
    for (std::size_t k = first; k < count && used < kMaxLineParts && total < max_per_call; ++k) {
      window[used] = parts[k];
      // With max_per_call 4 and parts of 3 and 5 bytes, the window takes 3 and 1; the other 4
      // bytes go out on the next pass.
      window[used].iov_len = std::min(parts[k].iov_len, max_per_call - total);
      total += window[used].iov_len;
      ++used;
    }
    const ssize_t written = writev(fd, window, static_cast<int>(used));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, true) != Wait::kFailed) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    // The >= also steps over empty parts once left is 0, so the next window starts with a part
    // that still has bytes.
    while (first < count && left >= parts[first].iov_len) {
      left -= parts[first].iov_len;
      ++first;
    }
    if (first < count) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

}  // namespace vod
