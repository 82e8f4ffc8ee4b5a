// Where the bytes of the file and of the token live: the one place that takes and returns them.
#pragma once

#include <cstddef>

namespace vod {

// A block of `size` bytes for the secret's bytes, or null when memory runs out: the first from a
// static block of the program's own, the rest from the heap. Nothing else in the program
// allocates memory that holds the secret, so a test can stand in for this pair and see every
// block that is handed out and how it comes back.
[[nodiscard]] char* allocate_secret(std::size_t size) noexcept;

// Lets go of a block from allocate_secret(); null is ignored. The owner wipes what it wrote into
// the block first: a block of the static one is never handed out again, and stays as wiped.
void release_secret(char* block) noexcept;

}  // namespace vod
