# The API reference (Doxygen, from the public headers' /// comments), built with the project when
# Doxygen is found: <build>/docs/html/index.html. Warnings go to <build>/docs/warnings.log; the
# test docs.no_warnings fails when there is any.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no API reference (Debian: doxygen)")
  return()
endif()
set(ORVO_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${ORVO_DOCS_DIR}/Doxyfile @ONLY)
file(GLOB_RECURSE orvo_doc_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/orvo/*.h)
add_custom_command(OUTPUT ${ORVO_DOCS_DIR}/html/index.html
  COMMAND ${DOXYGEN_EXECUTABLE} ${ORVO_DOCS_DIR}/Doxyfile
  DEPENDS ${orvo_doc_inputs} ${ORVO_DOCS_DIR}/Doxyfile ${PROJECT_BINARY_DIR}/include/orvo/version.h
  COMMENT "API reference in ${ORVO_DOCS_DIR}/html"
  VERBATIM)
add_custom_target(orvo-docs ALL DEPENDS ${ORVO_DOCS_DIR}/html/index.html)
set(ORVO_DOCS_WARNINGS ${ORVO_DOCS_DIR}/warnings.log)
# Debian's place for a documentation package's HTML: /usr/share/doc/orvo-doc/html.
install(DIRECTORY ${ORVO_DOCS_DIR}/html/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ORVO_COMPONENT_DOC_PACKAGE}/html
        COMPONENT ${ORVO_COMPONENT_DOC})
