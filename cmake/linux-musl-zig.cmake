# Builds the shipped Linux programs with Zig's C++ compiler against the musl C library that Zig
# brings, for x86_64 or, with VOD_MUSL_PROCESSOR=aarch64, 64-bit ARM: a static-pie executable
# whose start costs little more than the exec itself. An ARM build runs under qemu-aarch64-static.
set(CMAKE_SYSTEM_NAME Linux)
set(VOD_MUSL_PROCESSOR x86_64 CACHE STRING "Processor of the musl build: x86_64 or aarch64")
set(CMAKE_SYSTEM_PROCESSOR ${VOD_MUSL_PROCESSOR})

include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_C_COMPILER ${VOD_ZIG} cc -target ${VOD_MUSL_PROCESSOR}-linux-musl)
set(CMAKE_CXX_COMPILER ${VOD_ZIG} c++ -target ${VOD_MUSL_PROCESSOR}-linux-musl)
# Zig links a position-independent musl executable statically by itself, and takes no
# -static-pie.
set(VOD_LINKS_STATIC_PIE ON)
find_program(VOD_LLVM_STRIP NAMES llvm-strip-14 llvm-strip REQUIRED)
set(CMAKE_STRIP ${VOD_LLVM_STRIP} CACHE FILEPATH "" FORCE)
if(NOT VOD_MUSL_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${VOD_MUSL_PROCESSOR}-static)
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
