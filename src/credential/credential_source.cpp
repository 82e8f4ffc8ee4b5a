// Finds the credential file through the environment and reads it whole as UTF-8 text.
#include "credential/credential_source.h"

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

// What the system says a regular file holds, or 0: only a hint, as reading goes on to the end.
std::size_t reported_size(int fd) noexcept {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
      static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
    return 0;
  }
  return static_cast<std::size_t>(status.st_size);
}

}  // namespace

Result<CredentialText> read_credential_text(int fd) noexcept {
  CredentialText text;
  for (;;) {
    if (text.spare_size() == 0) {
      // Asked only when the first block is full, so that a small file is never asked.
      const bool first_block_full = text.view().size() == CredentialText::kFirstCapacity;
      if (!text.grow(first_block_full ? reported_size(fd) : 0)) {
        return AuthFailure::credential_unavailable();
      }
    }
    const ssize_t count = read(fd, text.spare(), text.spare_size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Where opening /dev/stdin or /dev/fd/N shares the client's description (macOS), a
      // non-blocking pipe says only that its writer has not written yet.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, false) != Wait::kFailed) {
        continue;
      }
      return AuthFailure::credential_unavailable();
    }
    if (count == 0) {
      break;
    }
    text.commit(static_cast<std::size_t>(count));
  }
  if (!is_valid_utf8(text.view())) {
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
  Result<CredentialText> text = read_credential_text(fd);
  close(fd);
  return text;
}

}  // namespace vod
