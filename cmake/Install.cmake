# SPDX-License-Identifier: Apache-2.0
# cmake --install: four components, which cpack makes into the three packages a distribution would
# split them into (cmake --workflow --preset package), plus a debug-symbols package for each:
#   Module       libEllipseToolCore.so.<major>: the runtime library, package libellipsetoolcore1.
#   Development  its public headers, the host declarations it is built against, the CMake package,
#                the pkg-config file, the embedding guide and the example host: what a host
#                developer builds against, package libellipsetoolcore-dev.
#   StandInHost  the stand-in host libraries, in a folder of their own so that they never stand in
#                for a host's own by accident, their control headers and their pkg-config file,
#                which ellipse-shell and the example host run against (EllipseToolCore::StandInHost);
#   Shell        ellipse-shell and its manual page; these two make the package ellipse-shell.
# Each package has its own folder under share/doc, with the copyright and the changelog.
include(CMakePackageConfigHelpers)

set(ETC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/EllipseToolCore)
# Inside include/EllipseToolCore/: the module's headers as <EllipseToolCore/...>, the host's
# declarations under host/ as <TvoUtils/...>, the stand-in's control headers under standin/ as <hostsim/...>.
set(ETC_INSTALL_HOST_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EllipseToolCore/host)
set(ETC_INSTALL_STANDIN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EllipseToolCore/standin)
# The stand-in's libraries carry the host libraries' names: a private folder, as Debian keeps a
# package's own libraries, found by the run path of what links them.
set(ETC_INSTALL_STANDIN_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ellipsetoolcore)
set(ETC_PACKAGE_MODULE libellipsetoolcore${PROJECT_VERSION_MAJOR})
set(ETC_PACKAGE_DEVELOPMENT libellipsetoolcore-dev)
set(ETC_PACKAGE_SHELL ellipse-shell)
set(ETC_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ETC_PACKAGE_DEVELOPMENT})
# Shared libraries are not executable (Debian policy 8.1).
set(etc_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The copyright and the changelog in every package's folder, the changelog compressed as Debian
# ships it (gzip -9n: no name or time inside, so the same bytes on every build).
set(etc_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${etc_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/debian
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/cmake/debian/changelog' > '${etc_changelog_gz}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog COMMENT "changelog.gz" VERBATIM)
add_custom_target(ellipsetoolcore-changelog ALL DEPENDS ${etc_changelog_gz})
function(etc_install_package_docs component package)
  install(FILES cmake/debian/copyright ${etc_changelog_gz} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endfunction()

# A pkg-config file with the prefix it is installed under, normalised, written at install time
# (cmake --install --prefix, or /usr for the package): pkg-config drops a system folder such as
# /usr/include only when it is written so. Everything else is filled in at configure time.
function(etc_install_pc name component)
  set(ETC_PC_PREFIX "@ETC_PC_PREFIX@")
  configure_file(cmake/${name}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(CODE "
    cmake_path(SET ETC_PC_PREFIX NORMALIZE \"\${CMAKE_INSTALL_PREFIX}\")
    string(REGEX REPLACE \"(.)/$\" \"\\\\1\" ETC_PC_PREFIX \"\${ETC_PC_PREFIX}\")
    set(etc_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${name}.pc\")
    message(STATUS \"Installing: \${etc_pc}\")
    configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/${name}.pc\" \"\${etc_pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${etc_pc}\")" COMPONENT ${component})
endfunction()

# The module names its host libraries by their SONAMEs; a host process that has them loaded
# already is never searched further. Built against the stand-in, the module's run path is the
# stand-in's private folder beside it, so that a host program that links only the stand-in
# libraries it calls, or opens them locally, still finds the rest; built against a host's own
# libraries (ETC_HOST=external), it has none, and the host's search path finds them.
if(ETC_HOST STREQUAL "standin")
  file(RELATIVE_PATH etc_module_to_standin ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_PREFIX}/${ETC_INSTALL_STANDIN_LIBDIR})
  set_target_properties(EllipseToolCore PROPERTIES INSTALL_RPATH "$ORIGIN/${etc_module_to_standin}")
endif()
target_include_directories(EllipseToolCore INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${ETC_INSTALL_HOST_INCLUDEDIR}>)
# What a host compiles against without linking the module: the module's headers and the host's
# declarations, C++20. The module itself is opened with dlopen.
add_library(EllipseToolCoreHeaders INTERFACE)
set_target_properties(EllipseToolCoreHeaders PROPERTIES EXPORT_NAME Headers)
target_include_directories(EllipseToolCoreHeaders INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/module/include> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/host>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${ETC_INSTALL_HOST_INCLUDEDIR}>)
target_compile_features(EllipseToolCoreHeaders INTERFACE cxx_std_20)
add_library(EllipseToolCore::Headers ALIAS EllipseToolCoreHeaders)
# No libEllipseToolCore.so beside it: the module is opened by its versioned name, never linked
# with -l, and the CMake package names the file itself.
install(TARGETS EllipseToolCore EXPORT EllipseToolCoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Module NAMELINK_SKIP PERMISSIONS ${etc_library_permissions})
install(TARGETS EllipseToolCoreHeaders EXPORT EllipseToolCoreTargets)
etc_install_package_docs(Module ${ETC_PACKAGE_MODULE})
install(DIRECTORY module/include/EllipseToolCore DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY host/ DESTINATION ${ETC_INSTALL_HOST_INCLUDEDIR} COMPONENT Development FILES_MATCHING PATTERN "*.h")

if(ETC_HOST STREQUAL "standin")
  set(standin_libraries TvoUtils DataBinding TvoFrmWk VgxCore BaseToolCore)
  foreach(name IN LISTS standin_libraries)
    target_include_directories(hostsim_${name} INTERFACE
      $<INSTALL_INTERFACE:${ETC_INSTALL_HOST_INCLUDEDIR}> $<INSTALL_INTERFACE:${ETC_INSTALL_STANDIN_INCLUDEDIR}>)
    # Each finds the others beside itself.
    set_target_properties(hostsim_${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS hostsim_${name} EXPORT EllipseToolCoreStandInTargets
            LIBRARY DESTINATION ${ETC_INSTALL_STANDIN_LIBDIR} COMPONENT StandInHost NAMELINK_COMPONENT StandInHost
                    PERMISSIONS ${etc_library_permissions})
    install(DIRECTORY hostsim/${name}/include/ DESTINATION ${ETC_INSTALL_STANDIN_INCLUDEDIR} COMPONENT StandInHost
            FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(EXPORT EllipseToolCoreStandInTargets NAMESPACE EllipseToolCore:: DESTINATION ${ETC_INSTALL_CMAKEDIR}
          COMPONENT StandInHost)
  etc_install_pc(EllipseToolCoreStandInHost StandInHost)
endif()

install(EXPORT EllipseToolCoreTargets NAMESPACE EllipseToolCore:: DESTINATION ${ETC_INSTALL_CMAKEDIR}
        COMPONENT Development)
configure_package_config_file(cmake/EllipseToolCoreConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfig.cmake
                              INSTALL_DESTINATION ${ETC_INSTALL_CMAKEDIR})
# Same major version, same ABI: the version the SOVERSION carries. A range (1.0...<2) is checked
# against it too.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/EllipseToolCoreConfigVersion.cmake
        DESTINATION ${ETC_INSTALL_CMAKEDIR} COMPONENT Development)

etc_install_pc(EllipseToolCore Development)

# The guide with the hosts its code is taken from, beside the copyright and changelog.
etc_install_package_docs(Development ${ETC_PACKAGE_DEVELOPMENT})
install(FILES README.md docs/embedding.md docs/embedding-sequence.svg DESTINATION ${ETC_INSTALL_DOCDIR}
        COMPONENT Development)
install(FILES examples/host/CMakeLists.txt examples/host/example_host.cpp DESTINATION ${ETC_INSTALL_DOCDIR}/examples/host
        COMPONENT Development)

if(TARGET ellipse-shell)
  # The shell finds the stand-in host in its private folder; the module it finds by path itself.
  file(RELATIVE_PATH shell_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${ETC_INSTALL_STANDIN_LIBDIR})
  set_target_properties(ellipse-shell PROPERTIES INSTALL_RPATH "$ORIGIN/${shell_to_lib}")
  install(TARGETS ellipse-shell EXPORT EllipseToolCoreShellTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT Shell)
  install(EXPORT EllipseToolCoreShellTargets NAMESPACE EllipseToolCore:: DESTINATION ${ETC_INSTALL_CMAKEDIR}
          COMPONENT Shell)
  etc_install_package_docs(Shell ${ETC_PACKAGE_SHELL})
  if(ETC_MAN_PAGE)
    install(FILES ${ETC_MAN_PAGE_FILE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Shell)
  endif()
endif()

# cpack -G DEB: one package per component, the stand-in host and the shell together, and a
# -dbgsym package of each that has binaries; cmake/debian/FinishPackages.cmake mends them after.
set(CPACK_PACKAGE_NAME ellipsetoolcore)
set(CPACK_PACKAGE_VENDOR "EllipseToolCore")
set(CPACK_PACKAGE_CONTACT "EllipseToolCore developers <maintainers@ellipsetoolcore.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://ellipsetoolcore.org/")
# CPack's own default, so that it does not put the project's description before each package's
# synopsis: every package's description, synopsis first, is its own (below).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Module Development StandInHost Shell)
set(CPACK_COMPONENT_STANDINHOST_GROUP Host)
set(CPACK_COMPONENT_SHELL_GROUP Host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/FinishPackages.cmake)
# Stripped by cpack as it moves the debug information into the -dbgsym packages (so not
# CPACK_STRIP_FILES, which would strip it before cpack could keep it).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Dependencies from the libraries the installed binaries link (dpkg-shlibdeps); the stand-in's
# libraries, which the module names, lie in the shell's private folder and give none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)

set(CPACK_DEBIAN_MODULE_PACKAGE_NAME ${ETC_PACKAGE_MODULE})
set(CPACK_DEBIAN_MODULE_PACKAGE_SECTION libs)
# The shlibs file that the dpkg-shlibdeps of a package linking the module reads (any 1.x will do,
# as the SONAME says), and the ldconfig trigger.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs
     "libEllipseToolCore ${PROJECT_VERSION_MAJOR} ${ETC_PACKAGE_MODULE} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_MODULE_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs
                                              ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_MODULE_DESCRIPTION "core module of a vector-graphics program's ellipse tool
The module that a host application loads with dlopen to give its property
bar the ellipse tool's controls: the kind of ellipse (whole, arc or pie),
the direction, the starting and ending angles with their entry limits, and
three commands that make them the defaults for new ellipses.
.
It reads and writes through one of three policies: an explicit list of
ellipse objects, the current selection of the active document (every change
undoable), or the application's ellipse preferences, and it follows the
host's selection and document events.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ETC_PACKAGE_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${ETC_PACKAGE_MODULE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "${ETC_PACKAGE_SHELL} (= ${PROJECT_VERSION}), pkg-config")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of the ellipse tool's core module
What a host developer builds against to embed libEllipseToolCore: its public
headers (the exported data source and policies and the records they take),
the declarations of the five host libraries it was built against, a CMake
package (find_package(EllipseToolCore)) and a pkg-config file that give the
include folders and the module's file to open with dlopen, the embedding
guide and an example host.")

set(CPACK_DEBIAN_HOST_PACKAGE_NAME ${ETC_PACKAGE_SHELL})
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "${ETC_PACKAGE_MODULE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_HOST_DESCRIPTION "edit ellipses through the ellipse tool's module
A host program that loads libEllipseToolCore into a stand-in for the host
application's five libraries, binds a property bar to it and edits ellipses
in documents of its own, from a script or at a prompt with line editing,
completion and history. It can also serve the property bar as a page in the
browser, on the loopback address.
.
The stand-in host libraries come with it, in a private folder, with their
headers and pkg-config file, so that a host developer can try the module
without the real application.")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")
include(CPack)
