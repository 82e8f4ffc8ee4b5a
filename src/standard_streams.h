// Puts the standard descriptors in a state the program can rely on before it opens anything.
#pragma once

namespace vod {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later can take their place, and ignores SIGPIPE so that a vanished reader shows up as a
// failed write. Returns false if /dev/null cannot be put in place.
bool prepare_standard_streams() noexcept;

}  // namespace vod
