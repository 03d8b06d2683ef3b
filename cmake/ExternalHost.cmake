# SPDX-License-Identifier: Apache-2.0
# ETC_HOST=external: the module links a host's own five libraries, found in ETC_HOST_LIBRARY_DIR,
# and compiles against the host declarations in ETC_HOST_INCLUDE_DIR (by default the ones in host/,
# which the module was written against). They come together as one target, EllipseToolCoreHost,
# that links the files themselves: the installed CMake package then refers to no target of the host.
set(ETC_HOST_LIBRARY_DIR "" CACHE PATH "Folder of the host's libraries (libTvoUtils.so, ...) when ETC_HOST=external")
set(ETC_HOST_INCLUDE_DIR "${PROJECT_SOURCE_DIR}/host" CACHE PATH "Folder of the host's declarations when ETC_HOST=external")
if(NOT ETC_HOST_LIBRARY_DIR)
  message(FATAL_ERROR "ETC_HOST=external needs -DETC_HOST_LIBRARY_DIR=<folder of the host's libraries>")
endif()

add_library(EllipseToolCoreHost INTERFACE)
target_include_directories(EllipseToolCoreHost INTERFACE ${ETC_HOST_INCLUDE_DIR})
# The module's needed entries are the names these files give themselves (their SONAMEs); a file
# without one is linked by -l, so that the module names it by its file name rather than by the
# path it had on the build machine.
foreach(name TvoUtils DataBinding TvoFrmWk VgxCore BaseToolCore)
  find_library(ETC_HOST_${name}_LIBRARY NAMES ${name} PATHS ${ETC_HOST_LIBRARY_DIR} NO_DEFAULT_PATH REQUIRED)
  add_library(EllipseToolCoreHost_${name} SHARED IMPORTED)
  set_target_properties(EllipseToolCoreHost_${name} PROPERTIES IMPORTED_LOCATION ${ETC_HOST_${name}_LIBRARY})
  execute_process(COMMAND ${CMAKE_READELF} -d ${ETC_HOST_${name}_LIBRARY} OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]]*)\\]")
    set(soname "${CMAKE_MATCH_1}")
  else()
    set_target_properties(EllipseToolCoreHost_${name} PROPERTIES IMPORTED_NO_SONAME TRUE)
    get_filename_component(soname ${ETC_HOST_${name}_LIBRARY} NAME)
  endif()
  target_link_libraries(EllipseToolCoreHost INTERFACE EllipseToolCoreHost_${name})
  message(STATUS "Host library ${name}: ${ETC_HOST_${name}_LIBRARY}, needed as ${soname}")
endforeach()
set(ETC_HOST_TARGETS EllipseToolCoreHost)
