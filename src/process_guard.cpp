// Keeps the process's memory, which holds the secret, out of core files and other processes.
#include "process_guard.h"

#include <sys/resource.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace vod {

void forbid_core_dumps() noexcept {
  // The hard limit too: the program never raises it again, and one call is cheaper than two.
  const rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
  // Also covers a core_pattern that pipes to a handler, which ignores the size limit.
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  // macOS keeps a process's memory from other users' processes and, without a debugger's
  // entitlement, from the same user's; PT_DENY_ATTACH would also end a tracing parent's run.
}

}  // namespace vod
