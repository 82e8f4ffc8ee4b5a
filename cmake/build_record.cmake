# What made this build's packages, for a user who rebuilds a release to compare it: the tools
# whose version shows in the bytes, and nothing of where or when it was built. (Python, which
# rewrites the archives, is left out: two versions of it give the same bytes.)

# The C library the program is linked against, as its headers say.
set(probe ${PROJECT_BINARY_DIR}/c-library-probe.cpp)
file(WRITE ${probe} [[
#include <cstdlib>
#if defined(__GLIBC__)
vod-c-library: glibc __GLIBC__.__GLIBC_MINOR__
#elif defined(__APPLE__)
vod-c-library: libSystem
#elif defined(__linux__) && !defined(__UCLIBC__) && !defined(__BIONIC__)
vod-c-library: musl
#else
vod-c-library: unknown
#endif
]])
separate_arguments(compiler_arguments UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${compiler_arguments} -E -P ${probe}
  OUTPUT_VARIABLE c_library ERROR_QUIET)
string(REGEX MATCH "vod-c-library: [^\n]*" c_library "${c_library}")
string(REGEX REPLACE "^vod-c-library: " "" c_library "${c_library}")
# A preprocessor may print the version's tokens apart: 2 . 36.
string(REGEX REPLACE " *\\. *" "." c_library "${c_library}")
if(APPLE)
  string(APPEND c_library ", for macOS ${CMAKE_OSX_DEPLOYMENT_TARGET} and later")
endif()
if(c_library STREQUAL "musl" AND VOD_ZIG)
  string(APPEND c_library ", as the Zig below brings it")
endif()

# The first line a tool prints of its version, or "none".
function(vod_tool_version variable)
  set(version none)
  if(ARGN)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(status EQUAL 0)
      string(REGEX MATCH "[^\n]+" version "${out}${err}")
    endif()
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()

find_program(VOD_DPKG_DEB dpkg-deb)
find_package(Git QUIET)
vod_tool_version(zig_version ${VOD_ZIG} version)
vod_tool_version(gzip_version ${VOD_GZIP} --version)
vod_tool_version(dpkg_deb_version ${VOD_DPKG_DEB} --version)
vod_tool_version(git_version ${GIT_EXECUTABLE} --version)

set(CPACK_VOD_BUILD_RECORD "\
system: ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}
C++ compiler: ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}
C library: ${c_library}
CMake: ${CMAKE_VERSION}
Zig: ${zig_version}
gzip: ${gzip_version}
dpkg-deb: ${dpkg_deb_version}
git: ${git_version}
")
