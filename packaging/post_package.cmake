# Run by CPack once it has made the packages: mends what CPack takes from the builder (a
# tarball's owners, the .deb's ar header modes), makes the source tarball from git, the Homebrew
# formula for it and a record of the tools that made the packages, and writes SHA256SUMS over
# every artifact in the folder, those of earlier runs included.
# CPack sets CPACK_PACKAGE_FILES; packaging.cmake sets the CPACK_VOD_ variables.

set(source_name ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-source)
set(source_tarball ${CPACK_PACKAGE_DIRECTORY}/${source_name}.tar.gz)
if(CPACK_VOD_GIT AND EXISTS ${CPACK_VOD_SOURCE_DIR}/.git)
  execute_process(COMMAND ${CPACK_VOD_GIT} -C ${CPACK_VOD_SOURCE_DIR} archive --format=tar.gz
      --prefix=${source_name}/ -o ${source_tarball} HEAD
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git archive failed")
  endif()
endif()

execute_process(COMMAND ${CPACK_VOD_PYTHON} ${CPACK_VOD_SOURCE_DIR}/packaging/normalize_archive.py
    ${CPACK_PACKAGE_FILES}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the packages could not be mended")
endif()

if(EXISTS ${source_tarball})
  file(READ ${CPACK_VOD_SOURCE_DIR}/packaging/homebrew/${CPACK_PACKAGE_NAME}.rb formula)
  if(NOT formula MATCHES "/${source_name}.tar.gz\"")
    message(FATAL_ERROR "the Homebrew formula's url does not name ${source_name}.tar.gz")
  endif()
  file(SHA256 ${source_tarball} source_sha256)
  string(REPLACE "SOURCE_SHA256" "${source_sha256}" formula "${formula}")
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}.rb "${formula}")
endif()

# The tools that made this run's packages, one record for each system built for.
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-build.txt "${CPACK_VOD_BUILD_RECORD}")

# This run's packages are copied into the folder only once this script is done.
file(GLOB artifacts ${CPACK_PACKAGE_DIRECTORY}/*.deb ${CPACK_PACKAGE_DIRECTORY}/*.tar.gz
  ${CPACK_PACKAGE_DIRECTORY}/*.rb ${CPACK_PACKAGE_DIRECTORY}/*-build.txt)
list(APPEND artifacts ${CPACK_PACKAGE_FILES})
set(names "")
foreach(artifact IN LISTS artifacts)
  get_filename_component(name ${artifact} NAME)
  set(path_of_${name} ${artifact})
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(SHA256 ${path_of_${name}} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
