// The `token` command: checks the command line, loads and parses the credential file, and is the
// only code that writes to standard output or standard error.
#include "token_command.h"

#include <cstring>
#include <string_view>

#include <sys/uio.h>
#include <unistd.h>

#include "auth_failure.h"
#include "credential/credential_file.h"
#include "credential/credential_source.h"
#include "line_output.h"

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
bool emit(int fd, bool discarded, iovec (&parts)[kCount]) noexcept {
  return discarded || write_all(fd, parts, kCount);
}

int report(AuthFailure failure, StandardStreams streams) noexcept {
  iovec line[] = {part(kMessagePrefix), part(failure.message()), part("\n")};
  // Nothing is left to tell if standard error itself fails.
  (void)emit(STDERR_FILENO, streams.err_discarded, line);
  return kFailure;
}

bool is_token_command(int argc, const char* const* argv) noexcept {
  if (argc < 2 || std::strcmp(argv[1], "token") != 0) {
    return false;
  }
  return argc == 2;
}

}  // namespace

int run_token_command(int argc, const char* const* argv, StandardStreams streams) noexcept {
  if (!is_token_command(argc, argv)) {
    return report(AuthFailure::usage(), streams);
  }
  const Result<CredentialText> text = load_credential_text();
  if (!text.ok()) {
    return report(text.failure(), streams);
  }
  const Result<BearerToken> token = parse_credential_file(text.value().view());
  if (!token.ok()) {
    return report(token.failure(), streams);
  }
  iovec line[] = {part(token.value().view()), part("\n")};
  return emit(STDOUT_FILENO, streams.out_discarded, line) ? kSuccess : kFailure;
}

}  // namespace vod
