// Finds the credential file through the environment and reads it whole as UTF-8 text.
#include "credential/credential_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "credential/utf8.h"
#include "descriptor_wait.h"

namespace vod {
namespace {

// Room for the whole file in one buffer when the system reports a size larger than what has been
// read; otherwise twice the room, as for a pipe. The reported size is only a hint: reading goes
// on to the end either way.
std::size_t next_capacity(int fd, std::size_t held, bool& size_asked) noexcept {
  if (!size_asked) {
    size_asked = true;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      const auto reported = static_cast<std::uintmax_t>(status.st_size);
      if (reported > held && reported < std::numeric_limits<std::size_t>::max()) {
        // One byte past the reported size lets the final read that returns 0 need no growth.
        return static_cast<std::size_t>(reported) + 1;
      }
    }
  }
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / 2;
  return held > limit ? std::numeric_limits<std::size_t>::max() : held * 2;
}

}  // namespace

Result<CredentialText> read_credential_text(int fd) noexcept {
  CredentialText text;
  if (!text.reserve(kFirstCapacity)) {
    return AuthFailure::credential_unavailable();
  }
  bool size_asked = false;
  std::size_t checked = 0;
  for (;;) {
    if (text.spare_size() == 0 &&
        !text.reserve(next_capacity(fd, text.view().size(), size_asked))) {
      return AuthFailure::credential_unavailable();
    }
    const ssize_t count = read(fd, text.spare(), std::min(text.spare_size(), kReadSlice));
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Where opening /dev/stdin or /dev/fd/N shares the client's description (macOS), a
      // non-blocking pipe says only that its writer has not written yet.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, false)) {
        continue;
      }
      return AuthFailure::credential_unavailable();
    }
    if (count == 0) {
      break;
    }
    text.commit(static_cast<std::size_t>(count));
    const std::string_view held = text.view();
    const Utf8Scan scan = scan_utf8({held.data() + checked, held.size() - checked});
    if (scan.invalid) {
      return AuthFailure::credential_unavailable();
    }
    checked += scan.complete;
  }
  // A sequence cut off by the end of the file.
  if (checked != text.view().size()) {
    return AuthFailure::credential_unavailable();
  }
  return text;
}

Result<CredentialText> load_credential_text() noexcept {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
  const char* path = std::getenv(kCredentialFileVariable);
  if (path == nullptr) {
    return AuthFailure::path_unavailable();
  }
  if (*path == '\0') {
    return AuthFailure::path_invalid();
  }
  int fd = -1;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return AuthFailure::credential_unavailable();
  }
  // A standard descriptor left closed takes the file; it must not stay there, where a write
  // meant for the stream would reach it.
  if (fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    if (moved < 0) {
      return AuthFailure::credential_unavailable();
    }
    fd = moved;
  }
  Result<CredentialText> text = read_credential_text(fd);
  close(fd);
  return text;
}

}  // namespace vod
