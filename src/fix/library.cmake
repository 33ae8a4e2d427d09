# liborvo_fix: the FIX tag=value codec, a second library of the package beside the core.
add_library(orvo_fix SHARED)
add_library(orvo::fix ALIAS orvo_fix)
set_target_properties(orvo_fix PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME fix)
generate_export_header(orvo_fix BASE_NAME ORVO_FIX EXPORT_MACRO_NAME ORVO_FIX_API
  EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/include/orvo/fix/export.h)
target_link_libraries(orvo_fix PUBLIC orvo PRIVATE orvo_build_flags)
target_include_directories(orvo_fix PRIVATE ${PROJECT_SOURCE_DIR}/src)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(orvo_fix PRIVATE -fno-semantic-interposition)
endif()
if(NOT WIN32)
  # The core's version script: the same node, and the same standard-library templates kept back.
  target_link_options(orvo_fix PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/liborvo.map")
  set_property(TARGET orvo_fix APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/liborvo.map)
endif()

set(src ${CMAKE_CURRENT_LIST_DIR})
target_sources(orvo_fix PRIVATE
  ${src}/error.cpp
  ${src}/dictionary.cpp
  ${src}/dictionary_builder.cpp
  ${src}/builtin_dictionaries.cpp
  ${src}/fix42_tables.cpp
  ${src}/fix44_tables.cpp
  ${src}/fix50sp2_tables.cpp
  ${src}/field_reader.cpp
  ${src}/named_form.cpp
  ${src}/wire_writer.cpp
  ${src}/framer.cpp
  ${src}/encode.cpp
  ${src}/encode_plans.cpp
  ${src}/decode.cpp
  ${src}/decode_tokenizer.cpp
  ${src}/timestamp.cpp
  ${src}/oneline.cpp
  ${src}/check.cpp
  ${src}/client/client.cpp
  ${src}/client/client_settings.cpp
  ${src}/client/transport_module.cpp)

# QuickFIX-format XML dictionaries are read with pugixml (Debian libpugixml-dev). The Windows
# cross build has no pugixml, and leaves the loader out.
if(WIN32)
  target_sources(orvo_fix PRIVATE ${src}/xml_loader_unavailable.cpp)
else()
  find_package(pugixml CONFIG REQUIRED)
  target_sources(orvo_fix PRIVATE ${src}/xml_loader.cpp)
  target_link_libraries(orvo_fix PRIVATE pugixml::pugixml)
endif()

# The library in liborvo-fix1, its development files in liborvo-fix-dev, with CMake targets of
# their own (orvoFixTargets.cmake, the package's component fix), so that the core's development
# files need neither.
install(TARGETS orvo_fix EXPORT orvoFixTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ORVO_COMPONENT_FIX}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${ORVO_COMPONENT_FIX}
          NAMELINK_COMPONENT ${ORVO_COMPONENT_FIX_DEVELOPMENT}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${ORVO_COMPONENT_FIX_DEVELOPMENT}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/orvo/fix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvo
        COMPONENT ${ORVO_COMPONENT_FIX_DEVELOPMENT} FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/orvo/fix/export.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvo/fix COMPONENT ${ORVO_COMPONENT_FIX_DEVELOPMENT})
install(EXPORT orvoFixTargets NAMESPACE orvo:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orvo
        COMPONENT ${ORVO_COMPONENT_FIX_DEVELOPMENT})
orvo_configure_pc(${PROJECT_SOURCE_DIR}/cmake/orvo-fix.pc.in ${PROJECT_BINARY_DIR}/orvo-fix.pc)
install(FILES ${PROJECT_BINARY_DIR}/orvo-fix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT ${ORVO_COMPONENT_FIX_DEVELOPMENT})
