// Finds the credential file through the environment and reads it whole as UTF-8 text.
#include "credential/credential_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "credential/utf8.h"

namespace vod {
namespace {

constexpr std::size_t kFirstCapacity = 16 * 1024;
// Reading in slices lets each one be checked while it is still in the cache.
constexpr std::size_t kSlice = 1024 * 1024;

// The size to ask for when the system reports nothing useful or reports less than there is.
std::size_t grown_capacity(std::size_t capacity) noexcept {
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / 2;
  return capacity > limit ? std::numeric_limits<std::size_t>::max() : capacity * 2;
}

}  // namespace

Result<CredentialText> read_credential_text(int fd, std::size_t size_hint) noexcept {
  CredentialText text;
  // One byte past the reported size lets the final read that returns 0 need no growth.
  const std::size_t first = size_hint == 0 || size_hint == std::numeric_limits<std::size_t>::max()
                                ? kFirstCapacity
                                : size_hint + 1;
  if (!text.reserve(first)) {
    return AuthFailure::credential_unavailable();
  }
  std::size_t checked = 0;
  for (;;) {
    if (text.spare_size() == 0 && !text.reserve(grown_capacity(text.view().size()))) {
      return AuthFailure::credential_unavailable();
    }
    const ssize_t count = read(fd, text.spare(), std::min(text.spare_size(), kSlice));
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return AuthFailure::credential_unavailable();
    }
    if (count == 0) {
      break;
    }
    text.commit(static_cast<std::size_t>(count));
    const Utf8Scan scan = scan_utf8(text.view().substr(checked));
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
  struct stat status {};
  std::size_t size_hint = 0;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    size_hint = static_cast<std::size_t>(status.st_size);
  }
  Result<CredentialText> text = read_credential_text(fd, size_hint);
  close(fd);
  return text;
}

}  // namespace vod
