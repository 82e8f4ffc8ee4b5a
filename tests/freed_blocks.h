// Looks into every heap block the code under test frees, for a secret it should have wiped.
#pragma once

#include <cstddef>

namespace vod::testing {

// While one exists, each block from malloc() is filled with a pattern first, so that what a block
// holds when it is freed was written since; free() then counts the blocks and those that still
// hold the secret. Only calls made from this binary's own code are seen (the linker wraps them).
class FreedBlocks {
 public:
  struct Count {
    std::size_t blocks = 0;
    std::size_t holding_secret = 0;
  };

  // Why blocks cannot be watched in this build, or nullptr.
  static const char* unsupported();

  explicit FreedBlocks(const char* secret);
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;
  ~FreedBlocks();

  // Stops watching and returns what was seen.
  Count stop();
};

}  // namespace vod::testing
