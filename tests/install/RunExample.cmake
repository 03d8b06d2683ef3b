# cmake -DBUILD_DIR=<build> -DEXAMPLE=<examples/host> -DWORK=<scratch> -DGENERATOR=<gen> -DCXX=<c++>
#       -DREADELF=<readelf> -P RunExample.cmake
# Installs BUILD_DIR into WORK/prefix, checks the installed module's and shell's dynamic sections,
# builds the example host against WORK/prefix only and runs it.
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
if(out MATCHES "RUNPATH|RPATH")
  message(FATAL_ERROR "the installed module has a run path:\n${out}")
endif()
if(NOT out MATCHES "SONAME\\)[^\n]*libEllipseToolCore\\.so\\.[0-9]+\\]")
  message(FATAL_ERROR "the installed module has no versioned SONAME:\n${out}")
endif()
if(EXISTS "${prefix}/bin/ellipse-shell")
  run("${READELF}" -d "${prefix}/bin/ellipse-shell")
  if(NOT out MATCHES "RUNPATH\\)[^\n]*\\[\\$ORIGIN/\\.\\./lib[^]:]*\\]")
    message(FATAL_ERROR "the installed shell's run path is not beside it:\n${out}")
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
