# SPDX-License-Identifier: Apache-2.0
# cmake -DSHELL=<ellipse-shell> -DTEMPLATE=<ellipse-shell.1.in> -DVERSION=<v> -DDATE=<month year>
#       -DMODULE=<installed module> -DSTANDIN_LIBDIR=<installed stand-in folder> -DGUIDE=<guide>
#       -DOUT=<page> -P ManPage.cmake
# The manual page from its template, with the COMMANDS section made from the built shell's
# `--help-commands`, which prints its one table of commands as `help` does, without loading the
# module: the page lists what the shell runs.
cmake_policy(VERSION 3.25)

# The text as roff shows it: a backslash and a hyphen escaped, and no line that starts as a request.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${SHELL}" --help-commands OUTPUT_VARIABLE help ERROR_VARIABLE help_error
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${SHELL} --help-commands failed (${status}):\n${help_error}")
endif()

# Each entry starts at the left margin: the command's form, padded to the column where its
# description starts, which goes on in the lines below it, indented to that column. A form too
# long for its column has the description on the next lines alone.
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(column 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^( +)[^ ]")
    string(LENGTH "${CMAKE_MATCH_1}" column)
    break()
  endif()
endforeach()
set(commands "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ]")
    string(LENGTH "${line}" length)
    set(form "${line}")
    set(description "")
    if(column GREATER 0 AND length GREATER column)
      math(EXPR before "${column} - 1")
      string(SUBSTRING "${line}" ${before} 1 gap)
      if(gap STREQUAL " ")
        string(SUBSTRING "${line}" 0 ${column} form)
        string(SUBSTRING "${line}" ${column} -1 description)
        string(STRIP "${form}" form)
      endif()
    endif()
    # The command word in bold, its arguments as they are written.
    string(REGEX MATCH "^[^ ]+" word "${form}")
    string(LENGTH "${word}" word_length)
    string(SUBSTRING "${form}" ${word_length} -1 arguments)
    roff_escape("${word}" word)
    roff_escape("${arguments}" arguments)
    string(APPEND commands ".TP\n\\fB${word}\\fR${arguments}\n")
    if(NOT description STREQUAL "")
      roff_escape("${description}" description)
      string(APPEND commands "${description}\n")
    endif()
    math(EXPR entries "${entries} + 1")
  else()
    string(STRIP "${line}" line)
    roff_escape("${line}" line)
    string(APPEND commands "${line}\n")
  endif()
endforeach()
if(entries LESS 10)
  message(FATAL_ERROR "the shell's help listed ${entries} commands:\n${help}")
endif()

function(roff_path path out)
  string(REPLACE "-" "\\-" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
roff_path("${MODULE}" ETC_MODULE)
roff_path("${STANDIN_LIBDIR}" ETC_STANDIN_LIBDIR)
roff_path("${GUIDE}" ETC_GUIDE)
set(ETC_VERSION "${VERSION}")
set(ETC_MAN_DATE "${DATE}")
string(STRIP "${commands}" ETC_COMMANDS)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
