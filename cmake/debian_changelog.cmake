# Writes the project's CHANGELOG.md in the form Debian reads a package's changelog in: one entry
# for each released version, its sections and items kept as they stand.
# cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name -DMAINTAINER="Name <mail>" -P this
file(STRINGS "${INPUT}" lines)
set(out "")
set(in_release OFF)

# RFC 2822 date of a YYYY-MM-DD day, as GNU date writes it in any locale; the .deb is made on
# Linux alone.
function(rfc2822 day result)
  execute_process(COMMAND date -u -R -d "${day}" OUTPUT_VARIABLE date
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "date cannot read the day ${day}")
  endif()
  set(${result} "${date}" PARENT_SCOPE)
endfunction()

macro(close_entry)
  if(in_release)
    string(APPEND out "\n -- ${MAINTAINER}  ${date}\n\n")
  endif()
  set(in_release OFF)
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9-]+)")
    close_entry()
    set(in_release ON)
    rfc2822("${CMAKE_MATCH_2}" date)
    string(APPEND out "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n")
  elseif(line MATCHES "^## ")
    close_entry()
  elseif(in_release AND line MATCHES "^### (.*)")
    string(APPEND out "\n  [ ${CMAKE_MATCH_1} ]\n")
  elseif(in_release AND line MATCHES "^- (.*)")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
  elseif(in_release AND line MATCHES "^  +(.*)")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
string(STRIP "${out}" out)
file(WRITE "${OUTPUT}" "${out}\n")
