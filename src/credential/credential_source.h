// Finds the credential file through the environment and reads it whole as UTF-8 text.
#pragma once

#include "credential/credential_text.h"
#include "result.h"

namespace vod {

inline constexpr char kCredentialFileVariable[] = "QUILLFERN_VEDOV_CREDENTIAL_FILE";

// Reads the file that QUILLFERN_VEDOV_CREDENTIAL_FILE names, its value taken verbatim as a path.
// Fails with path_unavailable when the variable is unset, path_invalid when it is empty, and
// credential_unavailable when the file cannot be opened or read to its end, memory runs out, or
// the bytes are not valid UTF-8.
Result<CredentialText> load_credential_text() noexcept;

// Reads an open descriptor to its end and checks the bytes as UTF-8; a non-blocking one is waited
// on while it has nothing yet. Fails with
// credential_unavailable when reading fails, memory runs out or the bytes are not UTF-8.
Result<CredentialText> read_credential_text(int fd) noexcept;

}  // namespace vod
