// Where the bytes of the file and of the token live: the one place that takes and returns them.
#include "credential/secret_memory.h"

#include <cstdlib>

namespace vod {

char* allocate_secret(std::size_t size) noexcept { return static_cast<char*>(std::malloc(size)); }

void release_secret(char* block) noexcept { std::free(block); }

}  // namespace vod
