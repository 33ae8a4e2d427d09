# ORVO_MINGW_RUNTIME_DLLS: the MinGW-w64 runtime DLLs that every DLL and program of a Windows
# build needs (libgcc is shared, see the toolchain file), as the cross compiler finds them. The
# 32-bit libgcc unwinds with DWARF tables, the 64-bit one with the system's (SEH).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(orvo_libgcc libgcc_s_seh-1.dll)
else()
  set(orvo_libgcc libgcc_s_dw2-1.dll)
endif()
set(ORVO_MINGW_RUNTIME_DLLS)
foreach(dll IN ITEMS ${orvo_libgcc} libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW runtime ${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND ORVO_MINGW_RUNTIME_DLLS ${path})
endforeach()
