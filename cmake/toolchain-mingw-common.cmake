# What the 32-bit and 64-bit MinGW-w64 toolchain files share (toolchain-mingw.cmake,
# toolchain-mingw64.cmake); they set ORVO_MINGW_TRIPLE and ORVO_WINEARCH first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: the default win32 one of GCC 12 has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${ORVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVO_MINGW_TRIPLE}-windres)
set(CMAKE_STRIP ${ORVO_MINGW_TRIPLE}-strip CACHE FILEPATH "Strips the installed DLLs and programs")

# Libraries and packages come from the MinGW tree and from any root given on the command line
# (-DCMAKE_FIND_ROOT_PATH=<where orvo is installed>), never from the Linux system.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Exceptions are thrown as pointers from one module into another, which only works when every
# module shares one libgcc (a static copy per module cannot unwind into its caller).
set(CMAKE_EXE_LINKER_FLAGS_INIT -shared-libgcc)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -shared-libgcc)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -shared-libgcc)

# DLLs are named the Windows way (orvo.dll, strpack.dll); import libraries keep liborvo.dll.a.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-rules.cmake)

# Programs run under Wine, each build tree in a Wine prefix of its own. WINEDEBUG keeps the
# module loader's errors, so that a missing DLL is named instead of ending in a bare exit code.
# orvo.dll is found on the path (Wine's Z: drive is the Unix root), never copied: a program
# that loads it again by its full name must get the module it already has.
set(ORVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of this build tree")
set(ORVO_WINE_ENV WINEPREFIX=${ORVO_WINEPREFIX} WINEPATH=Z:${CMAKE_BINARY_DIR}
    WINEDEBUG=-all,err+module WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=${ORVO_WINEARCH})
find_program(ORVO_WINE wine)
if(ORVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${ORVO_WINE_ENV}
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
