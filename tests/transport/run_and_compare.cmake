# cmake -DPROGRAM=<exe> [-DARGS=<a|b|...>] [-DEXPECTED=<file>]
#       [-DEMULATOR=<a|b|...> -DPATHS=<folder|...>] -P run_and_compare.cmake
# Runs PROGRAM with ARGS and, given EXPECTED, compares its standard output with that file, byte
# for byte; without, only its exit status counts. With EMULATOR (Wine) the program runs under it
# with PATHS searched for its DLLs, and line ends are compared aside: the Windows C runtime ends
# printed lines with CR LF.
set(emulator "")
if(DEFINED EMULATOR)
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  list(FILTER emulator EXCLUDE REGEX "^WINEPATH=")
  string(REPLACE "|" ";" paths "${PATHS}")
  list(TRANSFORM paths PREPEND "Z:")
  set(ENV{WINEPATH} "${paths}")
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args} OUTPUT_VARIABLE actual
                ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${result}\n${actual}\n${errors}")
endif()
if(NOT DEFINED EXPECTED)
  return()
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} wrote to its error output:\n${errors}")
endif()
if(DEFINED EMULATOR)
  string(REPLACE "\r\n" "\n" actual "${actual}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/actual_output.txt "${actual}")
  message(FATAL_ERROR "the output differs from ${EXPECTED}; it is in "
                      "${CMAKE_CURRENT_BINARY_DIR}/actual_output.txt:\n${actual}")
endif()
