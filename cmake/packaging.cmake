# The manual page and the packages: a .tar.gz everywhere, and a .deb that Debian's checker accepts
# where dpkg is at home.

# Installed gzipped, as Debian's policy wants it; man on Linux and macOS reads it either way.
find_program(VOD_GZIP gzip)
set(manual ${PROJECT_SOURCE_DIR}/man/vazerazed-ovora-devo.1)
if(VOD_GZIP)
  set(manual_gz ${PROJECT_BINARY_DIR}/vazerazed-ovora-devo.1.gz)
  # -n leaves the name and time out of the header, so the package is the same on every build.
  add_custom_command(OUTPUT ${manual_gz}
    COMMAND ${VOD_GZIP} -9 -n -c ${manual} > ${manual_gz}
    DEPENDS ${manual} VERBATIM)
  add_custom_target(vod_manual ALL DEPENDS ${manual_gz})
  install(FILES ${manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The C library's objects leave compiler notes in .comment; the package has no use for them.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_OBJCOPY)
  add_custom_command(TARGET vazerazed-ovora-devo POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:vazerazed-ovora-devo>
    VERBATIM)
endif()

set(CPACK_PACKAGE_NAME vazerazed-ovora-devo)
set(CPACK_PACKAGE_VENDOR "The vazerazed-ovora-devo authors")
set(CPACK_PACKAGE_CONTACT "The vazerazed-ovora-devo authors <maintainers@vazerazed-ovora-devo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bearer token helper with a strictly checked credential file")
set(CPACK_PACKAGE_DESCRIPTION
"vazerazed-ovora-devo hands a bearer token to a client program. The client
runs 'vazerazed-ovora-devo token'; the program reads the credential file named
by the environment variable QUILLFERN_VEDOV_CREDENTIAL_FILE, checks the whole
file strictly, and prints the API key on one line with exit status 0.
.
Every defect of the command line, the path or the file is reported by one
fixed message on standard error with exit status 1; no message shows the path,
the file's content or the token.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vazerazed-ovora-devo)
set(CPACK_STRIP_FILES ON)

# Named for the system and the processor it runs on: Linux-x86_64, Darwin-arm64.
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
# A .deb for the build machine's own processor; a program for another gets its tarball alone.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CPACK_GENERATOR TGZ DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Finds the libraries a dynamically linked build needs; a static one needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What Debian expects beside the program: a machine-readable copyright file, the changelog in
# Debian's form under its Debian name, and the one override that the static link needs. Only in
# the .deb.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND VOD_GZIP)
  set(deb_files ${PROJECT_BINARY_DIR}/debian-files)
  set(deb_doc ${deb_files}/usr/share/doc/vazerazed-ovora-devo)
  file(MAKE_DIRECTORY ${deb_doc} ${deb_files}/usr/share/lintian/overrides)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${deb_doc}/copyright COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    ${deb_files}/usr/share/lintian/overrides/vazerazed-ovora-devo COPYONLY)
  add_custom_command(OUTPUT ${deb_doc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${deb_files}/changelog -DPACKAGE=${CPACK_PACKAGE_NAME}
            "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMAND ${VOD_GZIP} -9 -n -c ${deb_files}/changelog > ${deb_doc}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    VERBATIM)
  add_custom_target(vod_debian_files ALL DEPENDS ${deb_doc}/changelog.gz)
  string(CONFIGURE [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALLED_DIRECTORIES "@deb_files@/usr;/usr")
endif()
]] deb_config @ONLY)
endif()
# Every package the same to the byte from the same commit, wherever, whenever and by whomever it
# is built. CPack takes every time stamp from SOURCE_DATE_EPOCH, which the release's time fills
# in; the staged files get fixed modes before they are packed; after, what CPack takes from the
# builder is mended (a tarball's owners, the .deb's ar header modes) and the source tarball, the
# Homebrew formula, the build record and the checksums are written beside the packages.
include(${PROJECT_SOURCE_DIR}/cmake/build_record.cmake)
find_package(Python3 QUIET COMPONENTS Interpreter)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_VOD_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VOD_GIT "${GIT_EXECUTABLE}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-project.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "include(\"${PROJECT_SOURCE_DIR}/packaging/release_time.cmake\")\n" "${deb_config}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/stage_modes.cmake)
if(Python3_FOUND)
  set(CPACK_VOD_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/post_package.cmake)
else()
  message(STATUS "No Python 3: no source tarball or checksums, and the builder owns the tarball's files")
endif()
include(CPack)
