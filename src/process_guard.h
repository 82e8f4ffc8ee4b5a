// Keeps the process's memory, which holds the secret, out of core files and other processes.
#pragma once

namespace vod {

// Sets the core-file size limit to zero and, on Linux, makes the process not dumpable, which
// also keeps other processes of the same user from reading its memory. A parent that traces the
// program from its start keeps tracing it. Failures are ignored: nothing here is needed to run.
void forbid_core_dumps() noexcept;

}  // namespace vod
