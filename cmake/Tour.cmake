# SPDX-License-Identifier: Apache-2.0
# `tour`: the project's demonstration. ellipse-shell runs examples/tour.ell in build/<preset>/tour
# with a preferences file of its own there, started afresh each time, so the tour always begins
# from the defaults and never touches the user's preferences; it ends by naming the picture it drew.
add_custom_target(tour
  COMMAND ${CMAKE_COMMAND} -DSHELL=$<TARGET_FILE:ellipse-shell> -DSCRIPT=${PROJECT_SOURCE_DIR}/examples/tour.ell
          -DWORK=${CMAKE_BINARY_DIR}/tour -P ${PROJECT_SOURCE_DIR}/cmake/RunTour.cmake
  COMMENT "The tour of ellipse-shell, examples/tour.ell:"
  USES_TERMINAL
  VERBATIM)
add_dependencies(tour ellipse-shell EllipseToolCore)
