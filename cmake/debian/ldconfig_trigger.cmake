# CPack's post-build step for the Debian packages: a package with shared libraries for the
# dynamic linker's cache (it has a shlibs file) gets Debian's ldconfig trigger, and loses the
# postinst and postrm that CPack wrote only to call ldconfig. Each package is unpacked and built
# again with dpkg-deb; its files and their checksums stay as CPack made them.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work ${deb}.trigger)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${DPKG_DEB} -e ${deb} ${work}/DEBIAN COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${work}/DEBIAN/shlibs)
    file(REMOVE_RECURSE ${work})
    continue()
  endif()
  foreach(script IN ITEMS postinst postrm)
    if(EXISTS ${work}/DEBIAN/${script})
      file(READ ${work}/DEBIAN/${script} text)
      string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]|then|ldconfig|fi|[;\n\t ]"
             "" rest "${text}")
      if(NOT rest STREQUAL "")
        message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE ${work}/DEBIAN/${script})
    endif()
  endforeach()
  file(WRITE ${work}/DEBIAN/triggers "activate-noawait ldconfig\n")
  execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${work} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -b ${work} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
