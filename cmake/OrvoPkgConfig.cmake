# orvo_configure_pc(<template> <output>): configures a pkg-config file whose prefix is found
# from the file's own place (${pcfiledir}, the way up from <libdir>/pkgconfig), so that an
# installed tree keeps working wherever it is unpacked or moved.
function(orvo_configure_pc template output)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH ORVO_PC_PREFIX_FROM_PCDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
         "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH ORVO_PC_PREFIX_FROM_PCDIR "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  endif()
  string(REGEX REPLACE "/$" "" ORVO_PC_PREFIX_FROM_PCDIR "${ORVO_PC_PREFIX_FROM_PCDIR}")
  configure_file(${template} ${output} @ONLY)
endfunction()
