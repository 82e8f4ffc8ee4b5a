// The `token` command: checks the command line, loads and parses the credential file, and is the
// only code that writes to standard output or standard error.
#include "token_command.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/uio.h>
#include <unistd.h>

#include "auth_failure.h"
#include "credential/credential_file.h"
#include "credential/credential_source.h"

namespace vod {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

iovec part(std::string_view bytes) noexcept {
  return {const_cast<char*>(bytes.data()), bytes.size()};
}

// One gathered write per line, so that the line is never split by the program itself and the
// token is not copied once more to append its line feed.
template <std::size_t kCount>
bool write_all(int fd, iovec (&parts)[kCount]) noexcept {
  std::size_t first = 0;
  while (first < kCount) {
    const ssize_t written = writev(fd, parts + first, static_cast<int>(kCount - first));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    while (first < kCount && left >= parts[first].iov_len) {
      left -= parts[first].iov_len;
      ++first;
    }
    if (first < kCount) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

int report(AuthFailure failure) noexcept {
  iovec line[] = {part(kMessagePrefix), part(failure.message()), part("\n")};
  // Nothing is left to tell if standard error itself fails.
  (void)write_all(STDERR_FILENO, line);
  return kFailure;
}

bool is_token_command(int argc, const char* const* argv) noexcept {
  if (argc < 2 || std::strcmp(argv[1], "token") != 0) {
    return false;
  }
  return argc == 2;
}

}  // namespace

int run_token_command(int argc, const char* const* argv) noexcept {
  if (!is_token_command(argc, argv)) {
    return report(AuthFailure::usage());
  }
  const Result<CredentialText> text = load_credential_text();
  if (!text.ok()) {
    return report(text.failure());
  }
  const Result<BearerToken> token = parse_credential_file(text.value().view());
  if (!token.ok()) {
    return report(token.failure());
  }
  iovec line[] = {part(token.value().view()), part("\n")};
  return write_all(STDOUT_FILENO, line) ? kSuccess : kFailure;
}

}  // namespace vod
