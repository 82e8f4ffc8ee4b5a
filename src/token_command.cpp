// The `token` command: checks the command line, loads and parses the credential file, and is the
// only code that writes to standard output or standard error.
#include "token_command.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "auth_failure.h"
#include "credential/credential_file.h"
#include "credential/credential_source.h"

namespace vod {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

bool write_all(int fd, std::string_view bytes) noexcept {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, at, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      return false;
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// The line goes out in one write so that a reader never sees part of it from another writer.
int report(AuthFailure failure) noexcept {
  constexpr std::size_t kLongest = 128;
  std::array<char, kLongest> line{};
  const std::string_view message = failure.message();
  static_assert(kMessagePrefix.size() + kMissingBaseUrlMessage.size() + 1 <= kLongest);
  std::memcpy(line.data(), kMessagePrefix.data(), kMessagePrefix.size());
  std::memcpy(line.data() + kMessagePrefix.size(), message.data(), message.size());
  const std::size_t length = kMessagePrefix.size() + message.size() + 1;
  line[length - 1] = '\n';
  // Nothing is left to tell if standard error itself fails.
  (void)write_all(STDERR_FILENO, std::string_view(line.data(), length));
  return kFailure;
}

bool is_token_command(int argc, const char* const* argv) noexcept {
  if (argc < 2 || std::strcmp(argv[1], "token") != 0) {
    return false;
  }
  return argc == 2;
}

int run(int argc, const char* const* argv) {
  if (!is_token_command(argc, argv)) {
    return report(AuthFailure::usage());
  }
  Result<CredentialText> text = load_credential_text();
  if (!text.ok()) {
    return report(text.failure());
  }
  Result<std::string> token = parse_credential_file(text.value().view());
  if (!token.ok()) {
    return report(token.failure());
  }
  std::string& line = token.value();
  line.push_back('\n');
  return write_all(STDOUT_FILENO, line) ? kSuccess : kFailure;
}

}  // namespace

int run_token_command(int argc, const char* const* argv) noexcept {
  try {
    return run(argc, argv);
  } catch (...) {
    // Only the copy of the token allocates; running out of memory leaves it unavailable.
    return report(AuthFailure::credential_unavailable());
  }
}

}  // namespace vod
