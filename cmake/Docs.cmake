# SPDX-License-Identifier: Apache-2.0
# Generated documentation: the manual page of ellipse-shell, from its template and the built
# shell's own list of commands, and the pictures of docs/ drawn by graphviz from their .dot
# sources (target `docs-pictures`, whose output is committed so that readers need no graphviz).
option(ETC_MAN_PAGE "Make and install the manual page of ellipse-shell" ON)

if(ETC_MAN_PAGE AND TARGET ellipse-shell)
  set(ETC_MAN_PAGE_FILE ${CMAKE_BINARY_DIR}/man/ellipse-shell.1)
  # The page's date is the release's, from the changelog, so that every build writes the same page.
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog etc_release_line REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX MATCH "[0-9][0-9]? [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]" etc_release_date "${etc_release_line}")
  add_custom_command(OUTPUT ${ETC_MAN_PAGE_FILE} ${ETC_MAN_PAGE_FILE}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DSHELL=$<TARGET_FILE:ellipse-shell> -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/ellipse-shell.1.in
            -DVERSION=${PROJECT_VERSION} "-DDATE=${etc_release_date}" -DOUT=${ETC_MAN_PAGE_FILE}
            -DMODULE=${CMAKE_INSTALL_FULL_LIBDIR}/libEllipseToolCore.so.${PROJECT_VERSION_MAJOR}
            -DSTANDIN_LIBDIR=${CMAKE_INSTALL_FULL_LIBDIR}/ellipsetoolcore
            -DGUIDE=${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/libellipsetoolcore-dev/embedding.md
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    # Compressed as Debian ships manual pages: gzip -9n, no name or time inside.
    COMMAND sh -c "gzip -9nc '${ETC_MAN_PAGE_FILE}' > '${ETC_MAN_PAGE_FILE}.gz'"
    DEPENDS ellipse-shell ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake ${PROJECT_SOURCE_DIR}/cmake/ellipse-shell.1.in
            ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
    COMMENT "Manual page of ellipse-shell"
    VERBATIM)
  add_custom_target(ellipse-shell-man ALL DEPENDS ${ETC_MAN_PAGE_FILE} ${ETC_MAN_PAGE_FILE}.gz)
elseif(NOT TARGET ellipse-shell)
  set(ETC_MAN_PAGE OFF)
endif()

find_program(DOT_PROGRAM dot)
if(DOT_PROGRAM)
  set(pictures)
  foreach(name embedding-sequence)
    set(source ${PROJECT_SOURCE_DIR}/docs/${name}.dot)
    set(picture ${PROJECT_SOURCE_DIR}/docs/${name}.svg)
    add_custom_command(OUTPUT ${picture} COMMAND ${DOT_PROGRAM} -Tsvg -o ${picture} ${source}
                       DEPENDS ${source} COMMENT "docs/${name}.svg from docs/${name}.dot" VERBATIM)
    list(APPEND pictures ${picture})
  endforeach()
  add_custom_target(docs-pictures DEPENDS ${pictures})
endif()
