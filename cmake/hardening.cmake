# A program that holds a secret: position-independent, read-only relocations bound at start,
# no executable stack, a stack protector and checked buffer calls wherever the toolchain has them.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)

add_library(vod_hardening INTERFACE)
check_cxx_compiler_flag(-fstack-protector-strong VOD_HAVE_STACK_PROTECTOR)
if(VOD_HAVE_STACK_PROTECTOR)
  target_compile_options(vod_hardening INTERFACE -fstack-protector-strong)
endif()
# Fortified calls need the optimiser, and the sanitizers check the same calls their own way. A
# compiler may define the macro already: undefine it first so that the level is ours.
if(NOT VOD_SANITIZE)
  target_compile_options(vod_hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
endif()
if(NOT APPLE)
  # Packed relative relocations: a position-independent executable then relocates itself in
  # fewer instructions at each start. Only a C library that reads them (glibc 2.36 on) may get
  # them, a static-pie one above all.
  check_cxx_source_compiles([[
    #include <features.h>
    #if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 36)
    #error no DT_RELR
    #endif
    int main() { return 0; }
  ]] VOD_LIBC_READS_RELR)
  if(VOD_LIBC_READS_RELR)
    # Some linkers take the option but ignore it on some targets, with only a warning.
    set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
    check_cxx_source_compiles("int main() { return 0; }" VOD_LINKER_PACKS_RELOCS
      FAIL_REGEX "ignored|unknown|unrecognized")
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
  set(flags -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  if(VOD_LINKER_PACKS_RELOCS)
    list(APPEND flags -Wl,-z,pack-relative-relocs)
  endif()
  foreach(flag IN LISTS flags)
    string(MAKE_C_IDENTIFIER "VOD_LINKER_HAS${flag}" have_flag)
    check_linker_flag(CXX "${flag}" ${have_flag})
    if(${have_flag})
      target_link_options(vod_hardening INTERFACE "${flag}")
    endif()
  endforeach()
endif()

# A static executable skips the dynamic loader's binding of the C++ runtime, most of the cost of
# starting; static-pie keeps it position-independent. Falls back to -static, then to dynamic.
function(vod_link_executable target)
  if(NOT VOD_STATIC OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  if(VOD_LINKS_STATIC_PIE)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -fPIE)
    return()
  endif()
  set(probe [[
    #include <string>
    int main(int argc, char** argv) { return std::string(argv[0]).size() == 1 && argc == 1; }
  ]])
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("${probe}" VOD_CAN_LINK_STATIC_PIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("${probe}" VOD_CAN_LINK_STATIC)
  if(VOD_CAN_LINK_STATIC_PIE)
    # Unset rather than on, or CMake would append -pie, which undoes -static-pie.
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -static-pie)
  elseif(VOD_CAN_LINK_STATIC)
    message(STATUS "No static-pie here: linking ${target} static, at fixed addresses")
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${target} PRIVATE -static)
  else()
    message(STATUS "No static C++ runtime here: linking ${target} dynamically")
  endif()
endfunction()
