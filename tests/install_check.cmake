# Installs the build into a scratch prefix and through DESTDIR, each under a umask that closes
# new folders to others, then runs the installed program on the example credential file, through
# the launcher the contract tests use, and checks that the manual page and the licence came
# along and that every folder the install made is open to all.
file(REMOVE_RECURSE "${SCRATCH}")
# What this build installs is its own program: a program given from elsewhere, with the launcher
# for it, has nothing to install here.
if(DEFINED ENV{VOD_TEST_PROGRAM} AND NOT "$ENV{VOD_TEST_PROGRAM}" STREQUAL "${PROGRAM}")
  message("install check skipped: VOD_TEST_PROGRAM names a program this build does not install")
  return()
endif()
if(DEFINED ENV{VOD_TEST_LAUNCHER})
  set(LAUNCHER "$ENV{VOD_TEST_LAUNCHER}")
endif()
separate_arguments(launcher UNIX_COMMAND "${LAUNCHER}")

function(check_installed root)
  set(program "${root}/bin/vazerazed-ovora-devo")
  if(NOT EXISTS "${root}/share/man/man1/vazerazed-ovora-devo.1.gz"
     AND NOT EXISTS "${root}/share/man/man1/vazerazed-ovora-devo.1")
    message(FATAL_ERROR "no manual page under ${root}")
  endif()
  if(NOT EXISTS "${root}/share/doc/vazerazed-ovora-devo/LICENSE")
    message(FATAL_ERROR "no licence under ${root}")
  endif()
  execute_process(COMMAND find "${root}" -type d ! -perm -0755 OUTPUT_VARIABLE closed)
  if(NOT closed STREQUAL "")
    message(FATAL_ERROR "folders the install made are closed to others:\n${closed}")
  endif()
  # Runnable by all; on Linux readable by its owner alone.
  execute_process(COMMAND ls -l "${program}" OUTPUT_VARIABLE listing)
  string(SUBSTRING "${listing}" 0 10 mode)
  set(expected "-rwxr-xr-x")
  if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    set(expected "-rwx--x--x")
  endif()
  if(NOT mode STREQUAL expected)
    message(FATAL_ERROR "installed program under ${root} has mode ${mode}")
  endif()
  set(ENV{QUILLFERN_VEDOV_CREDENTIAL_FILE} "${EXAMPLE}")
  execute_process(COMMAND ${launcher} "${program}" token
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "sk-example-0123456789abcdef\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed program under ${root}: status ${status}, out '${out}', err '${err}'")
  endif()
endfunction()

file(MAKE_DIRECTORY "${SCRATCH}")
set(closing_umask sh -c "umask 077 && exec \"$0\" \"$@\"" "${CMAKE_COMMAND}")
execute_process(COMMAND ${closing_umask} --install "${BUILD_DIR}" --prefix "${SCRATCH}/prefix"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install into a prefix failed")
endif()
check_installed("${SCRATCH}/prefix")

set(ENV{DESTDIR} "${SCRATCH}/stage")
file(MAKE_DIRECTORY "${SCRATCH}/stage")
execute_process(COMMAND ${closing_umask} --install "${BUILD_DIR}" --prefix /usr/local
  RESULT_VARIABLE status OUTPUT_QUIET)
unset(ENV{DESTDIR})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install through DESTDIR failed")
endif()
check_installed("${SCRATCH}/stage/usr/local")

file(REMOVE_RECURSE "${SCRATCH}")
