# liborvo_c: the C interface over the FIX client façade, for any language and any compiler
# (liborvo_c.so.1; orvo_c.dll with orvo_c.def and, where llvm-dlltool is found, the import
# library orvo_c.lib that Visual C++ links).
add_library(orvo_c SHARED)
add_library(orvo::c ALIAS orvo_c)
set_target_properties(orvo_c PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME c)
target_compile_definitions(orvo_c PRIVATE ORVO_C_BUILDING)
target_link_libraries(orvo_c PRIVATE orvo orvo_fix orvo_build_flags)
target_include_directories(orvo_c PRIVATE ${PROJECT_SOURCE_DIR}/src
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set(src ${CMAKE_CURRENT_LIST_DIR})
target_sources(orvo_c PRIVATE
  ${src}/c_library.cpp
  ${src}/c_settings.cpp
  ${src}/c_message.cpp
  ${src}/c_session.cpp)
if(WIN32)
  set_target_properties(orvo_c PROPERTIES PREFIX "" IMPORT_PREFIX "lib")  # orvo_c.dll
  target_sources(orvo_c PRIVATE ${src}/orvo_c.def)
  find_program(ORVO_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(ORVO_LLVM_DLLTOOL)
    # The import library in Visual C++'s own format, from the same .def.
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/orvo_c.lib
      COMMAND ${ORVO_LLVM_DLLTOOL} -m $<IF:$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>,i386:x86-64,i386>
              -d ${src}/orvo_c.def -l ${PROJECT_BINARY_DIR}/orvo_c.lib
      DEPENDS ${src}/orvo_c.def VERBATIM)
    add_custom_target(orvo_c_msvc_import ALL DEPENDS ${PROJECT_BINARY_DIR}/orvo_c.lib)
    # What builds the C example for Visual C++'s target here (examples/CMakeLists.txt).
    find_program(ORVO_CLANG_CL NAMES clang-cl clang-cl-14)
    find_program(ORVO_LLD_LINK NAMES lld-link lld-link-14)
    install(FILES ${PROJECT_BINARY_DIR}/orvo_c.lib ${src}/orvo_c.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT ${ORVO_COMPONENT_C_DEVELOPMENT})
  endif()
else()
  target_link_options(orvo_c PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/liborvo_c.map")
  set_property(TARGET orvo_c APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/liborvo_c.map)
endif()

# The library in liborvo-c1, its header and CMake target in liborvo-c-dev (orvoCTargets.cmake,
# read by the package's configuration when it is there).
install(TARGETS orvo_c EXPORT orvoCTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ORVO_COMPONENT_C}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${ORVO_COMPONENT_C}
          NAMELINK_COMPONENT ${ORVO_COMPONENT_C_DEVELOPMENT}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${ORVO_COMPONENT_C_DEVELOPMENT})
install(FILES ${PROJECT_SOURCE_DIR}/include/orvo/orvo_c.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvo
        COMPONENT ${ORVO_COMPONENT_C_DEVELOPMENT})
install(EXPORT orvoCTargets NAMESPACE orvo:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orvo
        COMPONENT ${ORVO_COMPONENT_C_DEVELOPMENT})
