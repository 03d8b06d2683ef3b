# cmake -DSHELL=<ellipse-shell> -DSCRIPT=<tour.ell> -DWORK=<folder> -P RunTour.cmake
# Runs the tour in WORK, emptied first, on preferences in memory only, and names its picture.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${SHELL}" --echo --prefs none "${SCRIPT}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ellipse-shell stopped with status ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "\nThe tour's picture: ${WORK}/tour.svg")
