// Waits, a bounded time at most, until a non-blocking descriptor is ready for the next call.
#pragma once

namespace vod {

// Waits until `fd` can be read (`for_writing` false) or written, or half a second has passed:
// a peer that stopped reading a socket never reports it as writable, and only the next call
// tells. Either way the caller then tries its read or write again. False when waiting itself
// fails.
bool wait_ready(int fd, bool for_writing) noexcept;

}  // namespace vod
