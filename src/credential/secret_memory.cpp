// Where the bytes of the file and of the token live: the one place that takes and returns them.
#include "credential/secret_memory.h"

#include <cstdint>
#include <cstdlib>

#include "credential/credential_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define VOD_SECRET_ARENA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOD_SECRET_ARENA 0
#endif
#endif
#if !defined(VOD_SECRET_ARENA)
#define VOD_SECRET_ARENA 1
#endif

namespace vod {
namespace {

// A file of ordinary size and its token are served from here, in the program's own zeroed
// memory: a run then asks the system for no memory at all, which with musl's allocator saves
// several calls and page faults, about a tenth of a run. Blocks are handed out in turn and never
// reused; what does not fit comes from malloc(). The address sanitizer checks heap blocks only,
// so under it every block is the heap's.
constexpr std::size_t kArenaSize = CredentialText::kFirstCapacity + std::size_t{4} * 1024;
constexpr std::size_t kAlignment = 16;
alignas(kAlignment) char arena[kArenaSize];
std::size_t arena_used = 0;

bool in_arena(const char* block) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const auto start = reinterpret_cast<std::uintptr_t>(arena);
  return at >= start && at < start + kArenaSize;
}

}  // namespace

char* allocate_secret(std::size_t size) noexcept {
  // Every block has a byte of its own, an empty one too.
  const std::size_t wanted = size == 0 ? 1 : size;
  if (VOD_SECRET_ARENA && wanted <= kArenaSize - arena_used) {
    char* block = arena + arena_used;
    const std::size_t rounded = (wanted + kAlignment - 1) / kAlignment * kAlignment;
    arena_used = rounded < kArenaSize - arena_used ? arena_used + rounded : kArenaSize;
    return block;
  }
  return static_cast<char*>(std::malloc(wanted));
}

void release_secret(char* block) noexcept {
  if (!in_arena(block)) {
    std::free(block);
  }
}

}  // namespace vod
