// Looks into every heap block the code under test frees, for a secret it should have wiped.
#include "freed_blocks.h"

#include <cstdlib>
#include <cstring>

#include <string.h>  // NOLINT(modernize-deprecated-headers): memmem

namespace {

// Records the blocks malloc() hands out during a watch and searches each for the secret when it is
// freed. The wrappers and FreedBlocks share one global watch, so a second FreedBlocks discards the
// first one's table and counts. Blocks allocated before the watch are not in the table and pass
// through uncounted.
constexpr std::size_t kMaxBlocks = 256;

// Plain data and no allocation: malloc() and free() themselves run through here.
struct Watch {
  bool on = false;
  char secret[64] = {};
  std::size_t secret_size = 0;
  void* blocks[kMaxBlocks] = {};
  std::size_t sizes[kMaxBlocks] = {};
  vod::testing::FreedBlocks::Count count;
};
Watch watch;

}  // namespace

#if defined(VOD_WRAPS_MALLOC)
extern "C" {
void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)
void __real_free(void* block);          // NOLINT(bugprone-reserved-identifier)
void* __wrap_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)
void __wrap_free(void* block);          // NOLINT(bugprone-reserved-identifier)
}

constexpr unsigned char kFill = 0xA5;

extern "C" void* __wrap_malloc(std::size_t size) {
  void* block = __real_malloc(size);
  if (!watch.on || block == nullptr) {
    return block;
  }
  std::memset(block, kFill, size);
  // Slots are reused, so the limit is on blocks held at once: with 256 recorded, another goes
  // unrecorded and uncounted.
  for (std::size_t k = 0; k < kMaxBlocks; ++k) {
    if (watch.blocks[k] == nullptr) {
      watch.blocks[k] = block;
      watch.sizes[k] = size;
      break;
    }
  }
  return block;
}

extern "C" void __wrap_free(void* block) {
  if (watch.on && block != nullptr) {
    for (std::size_t k = 0; k < kMaxBlocks; ++k) {
      if (watch.blocks[k] == block) {
        ++watch.count.blocks;
        // Comes before __real_free(), which may overwrite the block. Only the whole secret
        // matches, not a part of it.
        if (memmem(block, watch.sizes[k], watch.secret, watch.secret_size) != nullptr) {
          ++watch.count.holding_secret;
        }
        // malloc() may return this address again; a stale entry would match it with the old size.
        watch.blocks[k] = nullptr;
        break;
      }
    }
  }
  __real_free(block);
}
#endif

namespace vod::testing {

const char* FreedBlocks::unsupported() {
#if defined(VOD_WRAPS_MALLOC)
  return nullptr;
#else
  return "this linker cannot wrap malloc() and free()";
#endif
}

FreedBlocks::FreedBlocks(const char* secret) {
  watch = Watch{};
  watch.secret_size = std::strlen(secret);
  std::memcpy(watch.secret, secret, watch.secret_size);
  // Set last, once the secret is in place for the wrappers to compare.
  watch.on = true;
}

FreedBlocks::~FreedBlocks() { watch.on = false; }

FreedBlocks::Count FreedBlocks::stop() {
  watch.on = false;
  return watch.count;
}

}  // namespace vod::testing
