# SPDX-License-Identifier: Apache-2.0
# cmake -DPREFIX=<installed or unpacked prefix> -DCONSUMER=<tests/install/consumer> -DWORK=<scratch>
#       -DGENERATOR=<gen> -DCXX=<c++> -DREADELF=<readelf> [-DBUILD_DIR=<build to install first>]
#       -P CheckPackage.cmake
# The CMake package and the pkg-config files as a host's build sees them under PREFIX, wherever
# that is: the components and versions find_package accepts and those it refuses, saying why;
# every installed header compiled alone with -Wall -Wextra -Wnon-virtual-dtor -Werror through
# the CMake targets and through pkg-config; and EllipseToolCore::Headers linking nothing.
cmake_policy(VERSION 3.25)
if(BUILD_DIR)
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include" "${PREFIX}/include/EllipseToolCore/*.h")
list(SORT headers)
if(NOT headers)
  message(FATAL_ERROR "no headers under ${PREFIX}/include/EllipseToolCore")
endif()
# As a host includes them: the module's as <EllipseToolCore/...>, the host's and the stand-in's
# from their own folders.
list(TRANSFORM headers REPLACE "^EllipseToolCore/(host|standin)/" "")

set(failures "")
function(configure label find_args expect_ok expect_message)
  set(dir "${WORK}/${label}")
  file(REMOVE_RECURSE "${dir}")
  set(extra "")
  if(ARGN)
    set(extra ${ARGN})
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${dir}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                          -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF "-DFIND_ARGS=${find_args}" ${extra}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_ok AND NOT status EQUAL 0)
    string(APPEND failures "find_package(EllipseToolCore ${find_args}) failed:\n${out}\n")
  elseif(NOT expect_ok AND status EQUAL 0)
    string(APPEND failures "find_package(EllipseToolCore ${find_args}) succeeded\n")
  elseif(NOT out MATCHES "${expect_message}")
    string(APPEND failures "find_package(EllipseToolCore ${find_args}) did not say '${expect_message}':\n${out}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# label, arguments, whether it is found, what the configure says
configure(components "1 REQUIRED COMPONENTS Module StandInHost Shell" TRUE "found EllipseToolCore 1\\.")
configure(range "1.0...<2 REQUIRED" TRUE "found EllipseToolCore 1\\.")
configure(range_below "0.1...<1 REQUIRED" FALSE "but it set EllipseToolCore_FOUND to FALSE|not compatible|version")
configure(newer_major "2 REQUIRED" FALSE "version")
configure(unknown_component "1 REQUIRED COMPONENTS Modul" FALSE
          "EllipseToolCore has no component \"Modul\"; its components are Module,[ \n]+StandInHost and Shell")
configure(optional_unknown "1 REQUIRED OPTIONAL_COMPONENTS Viewer" FALSE "has no component \"Viewer\"")
configure(headers "1 REQUIRED COMPONENTS Module StandInHost" TRUE "found" -DBUILD_HEADERS=ON "-DHEADERS=${headers}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/headers" RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed headers do not build through the CMake package:\n${out}")
endif()
execute_process(COMMAND "${READELF}" -d "${WORK}/headers/headers_only" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
if(dynamic MATCHES "libEllipseToolCore")
  message(FATAL_ERROR "EllipseToolCore::Headers links the module:\n${dynamic}")
endif()

# The same headers through pkg-config, its paths moved to PREFIX when it is not the one the files
# were installed for (a package unpacked elsewhere).
file(GLOB pc_dirs "${PREFIX}/lib/pkgconfig" "${PREFIX}/lib/*/pkgconfig")
list(JOIN pc_dirs ":" pc_path)
set(ENV{PKG_CONFIG_PATH} "${pc_path}")
execute_process(COMMAND pkg-config --define-variable=prefix=${PREFIX} --cflags EllipseToolCore EllipseToolCoreStandInHost
                OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
foreach(header IN LISTS headers)
  file(WRITE "${WORK}/pc.cpp" "#include <${header}>\n")
  execute_process(COMMAND ${CXX} -std=c++20 -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Werror ${cflags}
                          -fsyntax-only "${WORK}/pc.cpp"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "<${header}> does not compile with pkg-config's flags ${cflags}:\n${out}")
  endif()
endforeach()
list(LENGTH headers count)
message("package ok: ${count} headers under ${PREFIX}")
