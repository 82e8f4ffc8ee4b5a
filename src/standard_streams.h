// Puts the standard descriptors in a state the program can rely on before it opens anything.
#pragma once

namespace vod {

// Standard output or error that was closed at start: what would be written to it is discarded,
// as if it were the null device.
struct StandardStreams {
  bool out_discarded = false;
  bool err_discarded = false;
};

// Gives a closed standard input the reading end of a pipe without a writer, so that reading it
// finds an empty file, as the null device would give; closed standard output and error stay
// closed and are reported in the result. Nothing is opened by name. Ignores SIGPIPE and SIGXFSZ
// so that a vanished reader or a file-size limit shows up as a failed write rather than a killed
// process. Never fails.
StandardStreams prepare_standard_streams() noexcept;

}  // namespace vod
