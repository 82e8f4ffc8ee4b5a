// Waits, a bounded time at most, until a non-blocking descriptor is ready for the next call.
#pragma once

namespace vod {

enum class Wait {
  kReady,     // the descriptor is ready (or in error) for the direction asked
  kTimedOut,  // half a second passed without that
  kFailed,    // waiting itself failed
};

// Waits until `fd` can be read (`for_writing` false) or written, or half a second has passed:
// a peer that stopped reading a socket never reports it as writable, and only the next call
// tells. Unless waiting failed, the caller then tries its read or write again.
Wait wait_ready(int fd, bool for_writing) noexcept;

}  // namespace vod
