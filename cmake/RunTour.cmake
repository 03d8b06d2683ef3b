# SPDX-License-Identifier: Apache-2.0
# cmake -DSHELL=<ellipse-shell> -DSCRIPT=<tour.ell> -DWORK=<folder> -P RunTour.cmake
# Runs the tour in WORK, emptied first, on preferences in memory only, and names its picture.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# One stream for results and notes, as on a terminal: CMake reads two pipes in whatever order their
# bytes come, which could put a note in the middle of a line printed before it.
execute_process(COMMAND sh -c "exec \"$0\" --echo --prefs none \"$1\" 2>&1" "${SHELL}" "${SCRIPT}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ellipse-shell stopped with status ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "\nThe tour's picture: ${WORK}/tour.svg")
