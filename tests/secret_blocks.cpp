// Stands in for the program's secret memory, so that a test sees each block handed out come back.
#include "secret_blocks.h"

#include <cstdlib>
#include <cstring>

#include "credential/secret_memory.h"

namespace {

constexpr std::size_t kMaxBlocks = 256;
constexpr unsigned char kPattern = 0xA5;
// Every block starts this far into the C library's, so that the library refuses it.
constexpr std::size_t kOffset = 64;

struct Watch {
  char* blocks[kMaxBlocks] = {};
  std::size_t sizes[kMaxBlocks] = {};
  vod::testing::SecretBlocks::Count count;
};
Watch watch;

bool wiped(const char* block, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    const auto byte = static_cast<unsigned char>(block[k]);
    if (byte != 0 && byte != kPattern) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace vod {

char* allocate_secret(std::size_t size) noexcept {
  auto* base = static_cast<char*>(std::malloc(size + kOffset));
  if (base == nullptr) {
    return nullptr;
  }
  std::memset(base, kPattern, size + kOffset);
  char* block = base + kOffset;
  for (std::size_t k = 0; k < kMaxBlocks; ++k) {
    if (watch.blocks[k] == nullptr) {
      watch.blocks[k] = block;
      watch.sizes[k] = size;
      ++watch.count.handed_out;
      return block;
    }
  }
  std::abort();  // more blocks at once than any test needs: the code under test runs away
}

void release_secret(char* block) noexcept {
  if (block == nullptr) {
    return;
  }
  ++watch.count.released;
  for (std::size_t k = 0; k < kMaxBlocks; ++k) {
    if (watch.blocks[k] == block) {
      if (!wiped(block, watch.sizes[k])) {
        ++watch.count.not_wiped;
      }
      watch.blocks[k] = nullptr;
      std::free(block - kOffset);
      return;
    }
  }
  ++watch.count.unknown;
  std::free(block);
}

}  // namespace vod

namespace vod::testing {

SecretBlocks::SecretBlocks() { watch = Watch{}; }

SecretBlocks::~SecretBlocks() {
  // What is still out when the test ends is let go, whatever it holds.
  for (std::size_t k = 0; k < kMaxBlocks; ++k) {
    if (watch.blocks[k] != nullptr) {
      std::free(watch.blocks[k] - kOffset);
    }
  }
  watch = Watch{};
}

SecretBlocks::Count SecretBlocks::count() const {
  Count count = watch.count;
  for (char* block : watch.blocks) {
    if (block != nullptr) {
      ++count.outstanding;
    }
  }
  return count;
}

}  // namespace vod::testing
