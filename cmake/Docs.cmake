# SPDX-License-Identifier: Apache-2.0
# Generated documentation: the manual page of ellipse-shell, made by help2man from its --help, and
# the pictures of docs/ drawn by graphviz from their .dot sources (target `docs-pictures`, whose
# output is committed so that readers need no graphviz).
find_program(HELP2MAN_PROGRAM help2man)
if(HELP2MAN_PROGRAM)
  set(etc_man_default ON)
else()
  set(etc_man_default OFF)
endif()
option(ETC_MAN_PAGE "Make and install the manual page of ellipse-shell (needs help2man)" ${etc_man_default})

if(ETC_MAN_PAGE AND TARGET ellipse-shell)
  if(NOT HELP2MAN_PROGRAM)
    message(FATAL_ERROR "ETC_MAN_PAGE needs help2man (Debian package help2man)")
  endif()
  set(ETC_MAN_PAGE_FILE ${CMAKE_BINARY_DIR}/man/ellipse-shell.1)
  add_custom_command(OUTPUT ${ETC_MAN_PAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN_PROGRAM} -DSHELL=$<TARGET_FILE:ellipse-shell>
            -DVERSION=${PROJECT_VERSION} -DOUT=${ETC_MAN_PAGE_FILE}
            -DMODULE=${CMAKE_INSTALL_FULL_LIBDIR}/libEllipseToolCore.so.${PROJECT_VERSION_MAJOR}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ellipse-shell ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Manual page of ellipse-shell"
    VERBATIM)
  add_custom_target(ellipse-shell-man ALL DEPENDS ${ETC_MAN_PAGE_FILE})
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
