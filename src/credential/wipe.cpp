// Clears memory that held the secret, in a way the compiler may not drop as a dead store.
#if defined(VOD_HAVE_MEMSET_S)
#define __STDC_WANT_LIB_EXT1__ 1  // NOLINT(bugprone-reserved-identifier): asks for memset_s
#endif
#include "credential/wipe.h"

#include <string.h>  // NOLINT(modernize-deprecated-headers): explicit_bzero and memset_s are C's

namespace vod {

void wipe(void* data, std::size_t size) noexcept {
  if (size == 0) {
    return;
  }
#if defined(VOD_HAVE_EXPLICIT_BZERO)
  explicit_bzero(data, size);
#elif defined(VOD_HAVE_MEMSET_S)
  (void)memset_s(data, size, 0, size);
#else
  auto* volatile bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t k = 0; k < size; ++k) {
    bytes[k] = 0;
  }
#endif
}

}  // namespace vod
