# Run by cpack twice, so that the package's modes do not follow the umask of whoever packs it (cpack
# takes them from the files it writes, and under umask 077 it packed folders of mode 0700):
# - before packing (CPACK_PRE_BUILD_SCRIPTS), every folder of the staged tree is made 0755; the files
#   have fixed modes already (install() gives them);
# - after packing (CPACK_POST_BUILD_SCRIPTS), the mode of each member of the .deb's ar archive
#   (debian-binary, control.tar.*, data.tar.*) is made 0644 in its header, in place.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  return()
endif()

# An ar archive: "!<arch>\n", then per member a 60-byte header (name 16, time 12, owner 6, group 6,
# mode 8, size 10, "`\n") and its bytes, padded to an even length.
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/member-mode" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" total)
  set(offset 8)
  while(offset LESS total)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$" OR NOT header MATCHES "`\n$")
      message(FATAL_ERROR "PackageModes: ${package} has no ar member header at ${offset}")
    endif()
    math(EXPR modeAt "${offset} + 40")
    execute_process(COMMAND dd of=${package} bs=1 seek=${modeAt} conv=notrunc status=none
                    INPUT_FILE "${CPACK_TEMPORARY_DIRECTORY}/member-mode" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "PackageModes: could not write the mode of a member of ${package}")
    endif()
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
