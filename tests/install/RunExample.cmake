# SPDX-License-Identifier: Apache-2.0
# cmake -DBUILD_DIR=<build> -DEXAMPLE=<examples/host> -DWORK=<scratch> -DGENERATOR=<gen> -DCXX=<c++>
#       -DREADELF=<readelf> -P RunExample.cmake
# Installs BUILD_DIR into WORK/prefix, checks the installed layout and the dynamic sections of the
# module, the stand-in and the shell, builds the example host against WORK/prefix only and runs it.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

file(GLOB module "${prefix}/lib*/libEllipseToolCore.so.[0-9]" "${prefix}/lib*/*/libEllipseToolCore.so.[0-9]")
if(NOT module)
  message(FATAL_ERROR "no libEllipseToolCore.so.<major> under ${prefix}")
endif()
run("${READELF}" -d "${module}")
# Built against the stand-in, it finds the rest of the stand-in in its private folder, and only there.
if(out MATCHES "\\(RPATH\\)" OR NOT out MATCHES "RUNPATH\\)[^\n]*\\[\\$ORIGIN/ellipsetoolcore\\]")
  message(FATAL_ERROR "the installed module's run path is not the stand-in's folder beside it:\n${out}")
endif()
if(NOT out MATCHES "SONAME\\)[^\n]*libEllipseToolCore\\.so\\.[0-9]+\\]")
  message(FATAL_ERROR "the installed module has no versioned SONAME:\n${out}")
endif()
# It names each host library it imports from by the SONAME of the host it was built against, so
# that it loads wherever that host's libraries are, opened locally or not.
foreach(name TvoUtils DataBinding TvoFrmWk VgxCore BaseToolCore)
  if(NOT out MATCHES "NEEDED\\)[^\n]*\\[lib${name}\\.so\\.1\\]")
    message(FATAL_ERROR "the installed module does not name lib${name}.so.1 as needed:\n${out}")
  endif()
endforeach()
get_filename_component(libdir "${module}" DIRECTORY)
if(EXISTS "${libdir}/libEllipseToolCore.so")
  message(FATAL_ERROR "a libEllipseToolCore.so to link with -l lies beside the module, which is only opened")
endif()

# The stand-in: versioned, in its private folder, each finding the others beside itself; nothing
# of it in the library folder itself, where it would stand in for a host's own.
foreach(name TvoUtils DataBinding TvoFrmWk VgxCore BaseToolCore)
  file(GLOB stray "${libdir}/lib${name}.so*")
  if(stray)
    message(FATAL_ERROR "a stand-in library lies in the library folder: ${stray}")
  endif()
  set(library "${libdir}/ellipsetoolcore/lib${name}.so.1")
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "no ${library}")
  endif()
  run("${READELF}" -d "${library}")
  if(NOT out MATCHES "SONAME\\)[^\n]*\\[lib${name}\\.so\\.1\\]")
    message(FATAL_ERROR "${library} has no versioned SONAME:\n${out}")
  endif()
  if(NOT out MATCHES "RUNPATH\\)[^\n]*\\[\\$ORIGIN\\]")
    message(FATAL_ERROR "${library} does not find the others beside itself:\n${out}")
  endif()
endforeach()

# What Debian puts beside each package's files, the guide with the example host, and both
# pkg-config files, their paths under this prefix written out (so that pkg-config can drop a
# system folder).
foreach(package libellipsetoolcore1 libellipsetoolcore-dev ellipse-shell)
  foreach(file copyright changelog.gz)
    if(NOT EXISTS "${prefix}/share/doc/${package}/${file}")
      message(FATAL_ERROR "no share/doc/${package}/${file} under ${prefix}")
    endif()
  endforeach()
endforeach()
foreach(file embedding.md examples/host/example_host.cpp examples/host/CMakeLists.txt)
  if(NOT EXISTS "${prefix}/share/doc/libellipsetoolcore-dev/${file}")
    message(FATAL_ERROR "no share/doc/libellipsetoolcore-dev/${file} under ${prefix}")
  endif()
endforeach()
file(READ "${prefix}/share/doc/libellipsetoolcore1/copyright" copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  message(FATAL_ERROR "the copyright file is not in the machine-readable format")
endif()
foreach(pc EllipseToolCore EllipseToolCoreStandInHost)
  if(NOT EXISTS "${libdir}/pkgconfig/${pc}.pc")
    message(FATAL_ERROR "no ${libdir}/pkgconfig/${pc}.pc")
  endif()
  file(STRINGS "${libdir}/pkgconfig/${pc}.pc" pc_prefix REGEX "^prefix=")
  if(NOT pc_prefix STREQUAL "prefix=${prefix}")
    message(FATAL_ERROR "${pc}.pc says ${pc_prefix}, not prefix=${prefix}")
  endif()
endforeach()
if(EXISTS "${prefix}/bin/ellipse-shell")
  run("${READELF}" -d "${prefix}/bin/ellipse-shell")
  if(NOT out MATCHES "RUNPATH\\)[^\n]*\\[\\$ORIGIN/\\.\\./lib[^]:]*/ellipsetoolcore\\]")
    message(FATAL_ERROR "the installed shell's run path is not the stand-in's folder:\n${out}")
  endif()
  # The installed shell finds the installed module by itself.
  file(WRITE "${WORK}/one.ell" "get AngleUnit\n")
  run("${prefix}/bin/ellipse-shell" --prefs "${WORK}/prefs.json" "${WORK}/one.ell")
  if(NOT out MATCHES "AngleUnit = 11")
    message(FATAL_ERROR "the installed shell did not run:\n${out}")
  endif()
endif()

# CMAKE_FIND_USE_PACKAGE_REGISTRY off: nothing but the prefix may provide the package.
run("${CMAKE_COMMAND}" -S "${EXAMPLE}" -B "${WORK}/example" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("${CMAKE_COMMAND}" --build "${WORK}/example")
run("${WORK}/example/example-host")
message("${out}")
