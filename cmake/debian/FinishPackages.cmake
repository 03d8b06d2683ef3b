# SPDX-License-Identifier: Apache-2.0
# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS), on each of them: what
# cpack leaves as no Debian maintainer would.
#   libellipsetoolcore1  cpack adds a postinst and a postrm that call ldconfig; the package has the
#                        ldconfig trigger instead, so the two go.
#   *-dbgsym             cpack's md5sums name the files by their paths in its staging folder. Their
#                        documentation folder is a link to that of the package they belong to, as
#                        Debian's are.
#   the others           their binaries keep the compilers' .comment section, which Debian's strip
#                        removes too.
# Each is unpacked, mended, its md5sums listed again by the paths in the package, and packed
# again, owned by root, as cpack packs them.
cmake_policy(VERSION 3.25)
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package_file}" NAME)
  string(REGEX MATCH "^[^_]+" package "${name}")
  set(tree "${CPACK_PACKAGE_DIRECTORY}/_finish/${package}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}/_finish")
  execute_process(COMMAND dpkg-deb -R "${package_file}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  if(package MATCHES "^libellipsetoolcore[0-9]+$")
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT files)
  if(package MATCHES "^(.*)-dbgsym$")
    set(owner "${CMAKE_MATCH_1}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${owner}" "${tree}/usr/share/doc/${package}" SYMBOLIC)
  else()
    foreach(file IN LISTS files)
      if(NOT IS_SYMLINK "${tree}/${file}")
        file(READ "${tree}/${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
          execute_process(COMMAND objcopy --remove-section=.comment "${tree}/${file}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endif()
    endforeach()
  endif()
  set(md5sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${tree}/${file}")
      file(MD5 "${tree}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package_file}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "Finished ${name}")
endforeach()
file(REMOVE_RECURSE "${CPACK_PACKAGE_DIRECTORY}/_finish")
