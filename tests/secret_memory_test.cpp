// The program's own secret memory: blocks apart from each other, and the heap beyond its room.
#include "credential/secret_memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace vod {
namespace {

// Blocks in use at once never share a byte, whether from the static block or the heap, and
// taking far more than the static block holds still succeeds.
TEST(SecretMemory, BlocksNeverOverlap) {
  std::vector<std::pair<char*, std::size_t>> blocks;
  for (const std::size_t size : {std::size_t{1}, std::size_t{17}, std::size_t{4096},
                                 std::size_t{64} * 1024, std::size_t{3}, std::size_t{1} << 20}) {
    char* block = allocate_secret(size);
    ASSERT_NE(block, nullptr) << size;
    std::memset(block, static_cast<int>(blocks.size() + 1), size);
    blocks.emplace_back(block, size);
  }
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const auto [block, size] = blocks[k];
    for (std::size_t at = 0; at < size; ++at) {
      ASSERT_EQ(block[at], static_cast<char>(k + 1)) << "block " << k << " at " << at;
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0U) << "block " << k;
  }
  for (const auto& [block, size] : blocks) {
    release_secret(block);
  }
  release_secret(nullptr);
}

}  // namespace
}  // namespace vod
