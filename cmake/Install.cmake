# SPDX-License-Identifier: Apache-2.0
# cmake --install: three components, all in the one Debian package that cpack makes.
#   Module       libEllipseToolCore.so.<major>, its public headers, the host declarations it is
#                built against, the CMake package, the pkg-config file, and under share/doc the
#                copyright, the embedding guide and the example host: what a host developer takes.
#   StandInHost  the stand-in host libraries, in a folder of their own so that they never stand in
#                for a host's own by accident, their control headers and their pkg-config file,
#                which ellipse-shell and the example host run against (EllipseToolCore::StandInHost).
#   Shell        ellipse-shell and its manual page.
include(CMakePackageConfigHelpers)

set(ETC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/EllipseToolCore)
# Inside include/EllipseToolCore/: the module's headers as <EllipseToolCore/...>, the host's
# declarations under host/ as <TvoUtils/...>, the stand-in's control headers under standin/ as <hostsim/...>.
set(ETC_INSTALL_HOST_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EllipseToolCore/host)
set(ETC_INSTALL_STANDIN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EllipseToolCore/standin)
# The stand-in's libraries carry the host libraries' names: a private folder, as Debian keeps a
# package's own libraries, found by the run path of what links them.
set(ETC_INSTALL_STANDIN_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ellipsetoolcore)
set(ETC_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ellipsetoolcore)

# The module has no RUNPATH once installed: the host process has its libraries loaded before it
# loads the module, so the module's needs are met by name; a build-tree path would instead pull in
# the stand-in from wherever it was built.
target_include_directories(EllipseToolCore INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${ETC_INSTALL_HOST_INCLUDEDIR}>)
# No libEllipseToolCore.so beside it: the module is opened by its versioned name, never linked
# with -l, and the CMake package names the file itself.
install(TARGETS EllipseToolCore EXPORT EllipseToolCoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Module NAMELINK_SKIP)
install(DIRECTORY module/include/EllipseToolCore DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Module
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY host/ DESTINATION ${ETC_INSTALL_HOST_INCLUDEDIR} COMPONENT Module FILES_MATCHING PATTERN "*.h")

if(ETC_HOST STREQUAL "standin")
  set(standin_libraries TvoUtils DataBinding TvoFrmWk VgxCore BaseToolCore)
  foreach(name IN LISTS standin_libraries)
    target_include_directories(hostsim_${name} INTERFACE
      $<INSTALL_INTERFACE:${ETC_INSTALL_HOST_INCLUDEDIR}> $<INSTALL_INTERFACE:${ETC_INSTALL_STANDIN_INCLUDEDIR}>)
    # Each finds the others beside itself.
    set_target_properties(hostsim_${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS hostsim_${name} EXPORT EllipseToolCoreStandInTargets
            LIBRARY DESTINATION ${ETC_INSTALL_STANDIN_LIBDIR} COMPONENT StandInHost NAMELINK_COMPONENT StandInHost)
    install(DIRECTORY hostsim/${name}/include/ DESTINATION ${ETC_INSTALL_STANDIN_INCLUDEDIR} COMPONENT StandInHost
            FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(EXPORT EllipseToolCoreStandInTargets NAMESPACE EllipseToolCore:: DESTINATION ${ETC_INSTALL_CMAKEDIR}
          COMPONENT StandInHost)
endif()

file(RELATIVE_PATH ETC_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ETC_PC_TO_PREFIX "${ETC_PC_TO_PREFIX}")
if(ETC_HOST STREQUAL "standin")
  configure_file(cmake/EllipseToolCoreStandInHost.pc.in ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreStandInHost.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreStandInHost.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT StandInHost)
endif()

install(EXPORT EllipseToolCoreTargets NAMESPACE EllipseToolCore:: DESTINATION ${ETC_INSTALL_CMAKEDIR}
        COMPONENT Module)
configure_package_config_file(cmake/EllipseToolCoreConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfig.cmake
                              INSTALL_DESTINATION ${ETC_INSTALL_CMAKEDIR})
# Same major version, same ABI: the version the SOVERSION carries.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfigVersion.cmake
        DESTINATION ${ETC_INSTALL_CMAKEDIR} COMPONENT Module)

configure_file(cmake/EllipseToolCore.pc.in ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCore.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Module)

# What Debian puts beside every package's files: the copyright in its machine-readable form, and
# the guide with the host its code is taken from.
install(FILES cmake/copyright README.md docs/embedding.md docs/embedding-sequence.svg DESTINATION ${ETC_INSTALL_DOCDIR}
        COMPONENT Module)
install(FILES examples/host/CMakeLists.txt examples/host/example_host.cpp DESTINATION ${ETC_INSTALL_DOCDIR}/examples/host
        COMPONENT Module)

if(TARGET ellipse-shell)
  # The shell finds the stand-in host in its private folder; the module it finds by path itself.
  file(RELATIVE_PATH shell_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${ETC_INSTALL_STANDIN_LIBDIR})
  set_target_properties(ellipse-shell PROPERTIES INSTALL_RPATH "$ORIGIN/${shell_to_lib}")
  install(TARGETS ellipse-shell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Shell)
  if(ETC_MAN_PAGE)
    install(FILES ${ETC_MAN_PAGE_FILE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Shell)
  endif()
endif()

# cpack -G DEB: one package with the three components.
set(CPACK_PACKAGE_NAME ellipsetoolcore)
set(CPACK_PACKAGE_VENDOR "EllipseToolCore")
set(CPACK_PACKAGE_CONTACT "EllipseToolCore developers <ellipsetoolcore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# Dependencies from the libraries the installed binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# No shlibs file: hosts dlopen the module rather than link it, and the stand-in libraries lie in
# a private folder that no other package links.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")
include(CPack)
