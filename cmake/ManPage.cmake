# SPDX-License-Identifier: Apache-2.0
# cmake -DHELP2MAN=<help2man> -DSHELL=<ellipse-shell> -DVERSION=<v> -DMODULE=<installed module> -DOUT=<page>
#       -P ManPage.cmake
# The manual page from the shell's --help, with the module's default path as installed rather than
# as the shell found it in the build tree.
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 --version-string=${VERSION}
                        "--name=edit ellipses through the ellipse tool's property bar in a stand-in host"
                        --output=${OUT} ${SHELL}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
file(READ "${OUT}" page)
# A roff hyphen is \-, and a backslash in a replacement is written twice.
string(REPLACE "-" "\\\\-" module "${MODULE}")
string(REGEX REPLACE "TEXT=[^\n]*libEllipseToolCore\\.so[^\n]*" "TEXT=${module}" page "${page}")
file(WRITE "${OUT}" "${page}")
