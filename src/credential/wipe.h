// Clears memory that held the secret, in a way the compiler may not drop as a dead store.
#pragma once

#include <cstddef>

namespace vod {

// Sets `size` bytes at `data` to zero, even when nothing reads them afterwards (explicit_bzero,
// memset_s, or volatile stores where the C library has neither). `data` may be null when `size`
// is zero.
void wipe(void* data, std::size_t size) noexcept;

}  // namespace vod
