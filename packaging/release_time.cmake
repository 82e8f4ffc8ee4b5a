# Run by CPack as it starts each package: SOURCE_DATE_EPOCH, which CPack and the scripts around it
# take every time stamp from, is the release's time unless the caller set it: the commit's, else
# the one git archive wrote into the source tarball this was built from.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
set(epoch "")
if(CPACK_VOD_GIT)
  execute_process(COMMAND ${CPACK_VOD_GIT} -C ${CPACK_VOD_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(epoch STREQUAL "")
  file(READ ${CPACK_VOD_SOURCE_DIR}/packaging/source-date-epoch epoch)
  string(STRIP "${epoch}" epoch)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time for the release: set SOURCE_DATE_EPOCH to the commit's time")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
