# SPDX-License-Identifier: Apache-2.0
# cmake -DVERSION=<project version> -DMODULE=<module file> -DREADELF=<readelf> -DPC=<EllipseToolCore.pc>
#       -DCPACK=<CPackConfig.cmake> [-DSHELL=<ellipse-shell>] -P CheckVersions.cmake
# Every place that shows the version shows the project's: the module's file name and SONAME, the
# pkg-config file, the Debian package and ellipse-shell --version.
cmake_policy(VERSION 3.25)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(differences "")
macro(expect what shown wanted)
  if(NOT "${shown}" STREQUAL "${wanted}")
    string(APPEND differences "${what}: '${shown}', not '${wanted}'\n")
  endif()
endmacro()

get_filename_component(file "${MODULE}" NAME)
expect("the module's file" "${file}" "libEllipseToolCore.so.${VERSION}")
execute_process(COMMAND "${READELF}" -d "${MODULE}" OUTPUT_VARIABLE dynamic)
string(REGEX MATCH "SONAME\\)[^\n]*\\[([^]]*)\\]" _ "${dynamic}")
expect("the module's SONAME" "${CMAKE_MATCH_1}" "libEllipseToolCore.so.${major}")

file(STRINGS "${PC}" pc_version REGEX "^Version:")
expect("the pkg-config file" "${pc_version}" "Version: ${VERSION}")

file(STRINGS "${CPACK}" cpack_version REGEX "^set\\(CPACK_PACKAGE_VERSION ")
expect("the Debian package" "${cpack_version}" "set(CPACK_PACKAGE_VERSION \"${VERSION}\")")

if(SHELL)
  execute_process(COMMAND "${SHELL}" --version OUTPUT_VARIABLE shell_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect("ellipse-shell --version" "${shell_version}" "ellipse-shell ${VERSION}")
endif()

if(differences)
  message(FATAL_ERROR "versions differ from the project's ${VERSION}:\n${differences}")
endif()
message("versions ok: ${VERSION}")
