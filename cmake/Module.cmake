# The module is compiled once into an object library: the shared library that a host loads is
# linked from it, and unit tests link the same objects straight into their executables.
add_library(EllipseToolCoreObjects OBJECT)
target_include_directories(EllipseToolCoreObjects PUBLIC ${PROJECT_SOURCE_DIR}/host ${PROJECT_SOURCE_DIR})
target_compile_definitions(EllipseToolCoreObjects PUBLIC ETC_BUILDING_MODULE=1)
# Hidden by default, so that only what is marked for export leaves the library; without
# -fno-gnu-unique, g++ marks statics of templates as unique symbols and glibc never unloads.
set_target_properties(EllipseToolCoreObjects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Nothing outside replaces the module's own functions, so calls between them may be inlined.
  target_compile_options(EllipseToolCoreObjects PRIVATE -fno-gnu-unique -fno-semantic-interposition)
endif()

add_library(EllipseToolCore SHARED $<TARGET_OBJECTS:EllipseToolCoreObjects>)
target_link_libraries(EllipseToolCore PRIVATE hostsim::TvoUtils hostsim::DataBinding hostsim::TvoFrmWk
                                              hostsim::VgxCore hostsim::BaseToolCore)
target_link_options(EllipseToolCore PRIVATE -Wl,--no-undefined)
set_target_properties(EllipseToolCore PROPERTIES PREFIX "lib")

# For unit tests: the module's objects and the host libraries they call.
add_library(EllipseToolCoreStatic INTERFACE)
target_sources(EllipseToolCoreStatic INTERFACE $<TARGET_OBJECTS:EllipseToolCoreObjects>)
target_include_directories(EllipseToolCoreStatic INTERFACE ${PROJECT_SOURCE_DIR}/host ${PROJECT_SOURCE_DIR})
target_link_libraries(EllipseToolCoreStatic INTERFACE hostsim::TvoUtils hostsim::DataBinding hostsim::TvoFrmWk
                                                      hostsim::VgxCore hostsim::BaseToolCore)
