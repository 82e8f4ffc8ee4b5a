// Puts the standard descriptors in a state the program can rely on before it opens anything.
#pragma once

namespace vod {

// Standard output or error that was closed at start and could not be given the null device: what
// would be written to it is discarded, as if it were the null device.
struct StandardStreams {
  bool out_discarded = false;
  bool err_discarded = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later can take their place; a /dev/null that is not a character device is not used.
// Ignores SIGPIPE and SIGXFSZ so that a vanished reader or a file-size limit shows up as a failed
// write rather than a killed process. Never fails: a slot left closed is reported in the result.
StandardStreams prepare_standard_streams() noexcept;

}  // namespace vod
