# cmake --install: three components, all in the one Debian package that cpack makes.
#   Module       libEllipseToolCore.so.<major>, its public headers, the host declarations it is
#                built against, the CMake package and the pkg-config file: what a host developer takes.
#   StandInHost  the stand-in host libraries and their control headers, which ellipse-shell and the
#                example host run against (the CMake package's EllipseToolCore::StandInHost).
#   Shell        ellipse-shell and its manual page.
include(CMakePackageConfigHelpers)

set(ETC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/EllipseToolCore)
# Inside include/EllipseToolCore/: the module's headers as <EllipseToolCore/...>, the host's
# declarations under host/ as <TvoUtils/...>, the stand-in's control headers under standin/ as <hostsim/...>.
set(ETC_INSTALL_HOST_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EllipseToolCore/host)
set(ETC_INSTALL_STANDIN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EllipseToolCore/standin)

# The module has no RUNPATH once installed: the host process has its libraries loaded before it
# loads the module, so the module's needs are met by name; a build-tree path would instead pull in
# the stand-in from wherever it was built.
target_include_directories(EllipseToolCore INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${ETC_INSTALL_HOST_INCLUDEDIR}>)
install(TARGETS EllipseToolCore EXPORT EllipseToolCoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Module NAMELINK_COMPONENT Module)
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
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT StandInHost)
    install(DIRECTORY hostsim/${name}/include/ DESTINATION ${ETC_INSTALL_STANDIN_INCLUDEDIR} COMPONENT StandInHost
            FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(EXPORT EllipseToolCoreStandInTargets NAMESPACE EllipseToolCore:: DESTINATION ${ETC_INSTALL_CMAKEDIR}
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

file(RELATIVE_PATH ETC_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ETC_PC_TO_PREFIX "${ETC_PC_TO_PREFIX}")
configure_file(cmake/EllipseToolCore.pc.in ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCore.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Module)

if(TARGET ellipse-shell)
  # The shell finds the stand-in host and the module in the library folder beside its own.
  file(RELATIVE_PATH shell_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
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
# No shlibs file: hosts dlopen the module rather than link it, and the stand-in libraries carry
# the unversioned names of the host libraries they stand in for.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")
include(CPack)
