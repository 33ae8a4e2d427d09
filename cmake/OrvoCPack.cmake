# Debian packages with CPack, one per component of cmake/OrvoComponents.cmake:
#   cpack --config <build>/CPackConfig.cmake      (writes the .deb files into <build>/packages)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for packages that follow Debian's layout; lintian
# then finds nothing to report (the test package.debian runs it).
orvo_configure_packages()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR "orvo")
set(CPACK_PACKAGE_CONTACT "orvo maintainers <maintainers@orvo.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack's own default summary, the one it leaves out: any other (the project's description, its
# default) would go before every package's own synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The packages' own libraries are found in the tree being packaged, not on the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# A shlibs file for each library package, so that programs built against it depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# CPack writes maintainer scripts that call ldconfig; Debian's way is the ldconfig trigger.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/ldconfig_trigger.cmake)

# Every package carries the copyright file, which points at Debian's copy of the Apache license,
# and the changelog, made from CHANGELOG.md in Debian's format and compressed as Debian wants
# (gzip -9n: no name, no time stamp).
find_program(ORVO_GZIP gzip REQUIRED)
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                  -DOUTPUT=${debian_dir}/changelog -DSOURCE=orvo
                  "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
                  -P ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.cmake
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ORVO_GZIP} -9nf ${debian_dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
foreach(id IN LISTS ORVO_COMPONENTS)
  if(ORVO_COMPONENT_${id} IN_LIST CPACK_COMPONENTS_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${debian_dir}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ORVO_COMPONENT_${id}_PACKAGE}
            COMPONENT ${ORVO_COMPONENT_${id}})
  endif()
endforeach()
include(CPack)
