// Writes a line to a descriptor in full, whatever the descriptor does to a single write.
#pragma once

#include <cstddef>

#include <sys/uio.h>

namespace vod {

// The most one call hands to the system: macOS refuses a writev() whose total exceeds INT_MAX,
// and Linux writes at most about 2 GiB at once.
inline constexpr std::size_t kMaxWritePerCall = std::size_t{1} << 30;

// The most parts one call takes: a line's prefix, message and line feed, so a line leaves in one.
inline constexpr std::size_t kMaxLineParts = 3;

// Writes all `count` parts in order, in as few calls as the system allows, each call taking at
// most kMaxLineParts parts and `max_per_call` bytes. Resumes after a short write or an
// interrupted call; while a non-blocking descriptor is full, waits with poll() and tries again at
// least every half second, so that a socket whose peer shut down its reading side ends the run
// with the write's error (a reader that only stops reading holds it, as a blocking write would).
// Adjusts `parts` as it goes. Returns false when a write fails or writes nothing; the bytes
// already written stay written.
bool write_all(int fd, iovec* parts, std::size_t count,
               std::size_t max_per_call = kMaxWritePerCall) noexcept;

}  // namespace vod
