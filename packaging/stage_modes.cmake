# Run by CPack once it has staged the files, before it packs them: folders 0755 and plain files
# 0644, so that the builder's umask reaches no package. A program keeps the mode it was installed
# with.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_SYMLINK "${entry}")
    continue()
  endif()
  if(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    continue()
  endif()
  execute_process(COMMAND test -x "${entry}" RESULT_VARIABLE not_a_program)
  if(not_a_program)
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
