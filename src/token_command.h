// The `token` command: checks the command line, loads and parses the credential file, and is the
// only code that writes to standard output or standard error.
#pragma once

#include "standard_streams.h"

namespace vod {

// Runs `vazerazed-ovora-devo token` once. On success writes the bearer token and a line feed to
// standard output and returns 0; on any failure writes "vazerazed-ovora-devo: ", the failure's
// message and a line feed to standard error and returns 1. Returns 1 without further output when
// the token line cannot be written in full. A stream that `streams` marks as discarded is not
// written to, and counts as written. Never throws.
int run_token_command(int argc, const char* const* argv, StandardStreams streams) noexcept;

}  // namespace vod
