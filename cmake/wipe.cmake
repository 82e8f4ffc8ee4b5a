# Picks the C library's wipe that the compiler may not remove as a dead store.
include(CheckCXXSourceCompiles)

check_cxx_source_compiles([[
  #include <string.h>
  int main() { char b[4] = {1, 2, 3, 4}; explicit_bzero(b, sizeof b); return b[0]; }
]] VOD_HAVE_EXPLICIT_BZERO)
set(CMAKE_REQUIRED_DEFINITIONS -D__STDC_WANT_LIB_EXT1__=1)
check_cxx_source_compiles([[
  #include <string.h>
  int main() { char b[4]; return memset_s(b, sizeof b, 0, sizeof b); }
]] VOD_HAVE_MEMSET_S)
unset(CMAKE_REQUIRED_DEFINITIONS)

set(VOD_WIPE_DEFINITIONS "")
if(VOD_HAVE_EXPLICIT_BZERO)
  list(APPEND VOD_WIPE_DEFINITIONS VOD_HAVE_EXPLICIT_BZERO=1)
elseif(VOD_HAVE_MEMSET_S)
  list(APPEND VOD_WIPE_DEFINITIONS VOD_HAVE_MEMSET_S=1)
endif()
