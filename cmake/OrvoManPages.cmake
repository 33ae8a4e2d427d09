# Manual pages of the installed programs, made at build time from each program's own --help
# (cmake/manpage.cmake), so that the page and the help never differ. One line per program:
#
#   orvo_add_manpage(<target> <component ID> "<what it does, for the NAME line>" [<installed name>])
#
# Left out on Windows and when cross-compiling, where the programs do not run at build time.
find_program(ORVO_GZIP gzip)
function(orvo_add_manpage target component summary)
  if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT ORVO_GZIP OR NOT TARGET ${target})
    return()
  endif()
  set(name ${target})
  if(ARGC GREATER 3)
    set(name ${ARGV3})
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${name}
            -DSUMMARY=${summary} -DVERSION=${PROJECT_VERSION} -DGZIP=${ORVO_GZIP}
            -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Manual page ${name}(1) from ${name} --help"
    VERBATIM)
  add_custom_target(${name}-manpage ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${ORVO_COMPONENT_${component}})
endfunction()

orvo_add_manpage(orvo-provider-check DEVELOPMENT
                 "check a transport module against the rules of the transport interface")
orvo_add_manpage(orvo-fix TOOLS "print, encode and check FIX messages, check and mend session stores")
orvo_add_manpage(orvo_fix_simulator FIX_SIMULATOR "a FIX exchange simulator to try a FIX client against"
                 orvo-fix-simulator)
