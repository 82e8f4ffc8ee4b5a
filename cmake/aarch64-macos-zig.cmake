# Cross-builds for macOS 11 and later on 64-bit ARM with Zig's C and C++ compilers, which bring
# the macOS headers and libSystem stubs, link Mach-O and sign it ad hoc.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_OSX_ARCHITECTURES arm64)

include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_C_COMPILER ${VOD_ZIG} cc -target aarch64-macos.11.0)
set(CMAKE_CXX_COMPILER ${VOD_ZIG} c++ -target aarch64-macos.11.0)
# CMake asks for one on Darwin; Zig has none of its own.
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool-14 llvm-install-name-tool REQUIRED)
# CMake strips Mach-O with Apple's -u -r, which llvm-strip does not take: it keeps what dyld
# needs by itself, and signs the stripped file anew.
find_program(vod_llvm_strip NAMES llvm-strip-14 llvm-strip REQUIRED)
string(CONFIGURE [[
for arg do
  shift
  case $arg in -u|-r) ;; *) set -- "$@" "$arg" ;; esac
done
exec '@vod_llvm_strip@' "$@"
]] strip_script @ONLY)
vod_tool_script(mach-o-strip "${strip_script}")
set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/mach-o-strip CACHE FILEPATH "" FORCE)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
