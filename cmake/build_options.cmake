# Warnings and sanitizers, set on the project's own targets and never on a user's CXXFLAGS.

# The project's warning set. Errors only behind VOD_WARNINGS_AS_ERRORS, which the development and
# CI presets turn on: a newer compiler with a new warning must not fail a user's build.
add_library(vod_warnings INTERFACE)
target_compile_options(vod_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wold-style-cast
  -Wnon-virtual-dtor -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${VOD_WARNINGS_AS_ERRORS}>:-Werror>)

# Applies to every target, tests and fuzzers included, so that the whole process is checked.
if(VOD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VOD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
