# Writes the ABI of LIBRARY as abidw sees it (its debug information, the types of the public
# headers only) and either stores it as the baseline (MODE renew) or compares it with the
# baseline (MODE check). The check fails on any change abidiff reports except added functions
# and variables: those keep every existing client working.
#
#   cmake -DMODE=check|renew -DABIDW=... -DABIDIFF=... -DLIBRARY=... -DBASELINE=...
#         -DHEADERS="dir;dir" -DWORK=... -P abi_check.cmake
set(headers_args)
foreach(dir IN LISTS HEADERS)
  list(APPEND headers_args --headers-dir ${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})
set(current ${WORK}/current.abi)
# No locations, paths or parameter names: none of them is ABI, and the baseline stays stable.
execute_process(
  COMMAND ${ABIDW} --no-show-locs --no-corpus-path --no-comp-dir-path --no-parameter-names
          --type-id-style hash --drop-private-types ${headers_args} --out-file ${current}
          ${LIBRARY}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "abidw could not read ${LIBRARY} (${rc}); is it built with debug info?")
endif()
if(MODE STREQUAL "renew")
  file(COPY_FILE ${current} ${BASELINE})
  message(STATUS "ABI baseline renewed: ${BASELINE}")
  return()
endif()
execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE} ${current}
                RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the ABI of ${LIBRARY} differs from ${BASELINE} (abidiff ${rc}):\n"
                      "${report}\nA deliberate new major version renews the baseline (README).")
endif()
message(STATUS "ABI as in ${BASELINE}")
