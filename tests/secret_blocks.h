// Stands in for the program's secret memory, so that a test sees each block handed out come back.
#pragma once

#include <cstddef>

namespace vod::testing {

// While one is alive, every block of secret memory is filled with a pattern when it is handed
// out and checked when it comes back: known, and holding nothing but zeros and the pattern, so
// wiped over every byte that was written. Blocks out of its sight (freed or grown with the C
// library's own calls, or never released) show in the count; handing such a block to free() or
// realloc() aborts, as it is not the C library's.
class SecretBlocks {
 public:
  struct Count {
    std::size_t handed_out = 0;
    std::size_t released = 0;
    // Released with bytes left that were neither wiped nor the pattern.
    std::size_t not_wiped = 0;
    // Released but never handed out: it came from somewhere else.
    std::size_t unknown = 0;
    // Handed out and, when counted, not released.
    std::size_t outstanding = 0;
  };

  SecretBlocks();
  SecretBlocks(const SecretBlocks&) = delete;
  SecretBlocks& operator=(const SecretBlocks&) = delete;
  ~SecretBlocks();

  [[nodiscard]] Count count() const;
};

}  // namespace vod::testing
