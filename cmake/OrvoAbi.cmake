# The ABI checks of the package's libraries against their committed baselines (abigail-tools):
# liborvo.so against abi/liborvo.abi, liborvo_fix.so against abi/liborvo_fix.abi, the C interface
# liborvo_c.so against abi/liborvo_c.abi.
#
# A baseline is GCC's view of the library built with debug information, so the check runs
# where the build is the same kind: GCC, Debug or RelWithDebInfo, no sanitizer, not Windows.
#   ctest -R abi.                                    compares (part of the test command)
#   cmake --build <dir> --target orvo-abi-baseline   renews the baselines for a new major version
set(ORVO_ABI_CHECKABLE OFF)
find_program(ORVO_ABIDW abidw)
find_program(ORVO_ABIDIFF abidiff)
if(NOT ORVO_ABIDW OR NOT ORVO_ABIDIFF)
  set(ORVO_ABI_SKIP_REASON "abidw and abidiff not found (Debian package abigail-tools)")
elseif(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ORVO_ABI_SKIP_REASON "the baseline is GCC's ELF view")
elseif(ORVO_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(ORVO_ABI_SKIP_REASON "needs an unsanitized build with debug information")
else()
  set(ORVO_ABI_CHECKABLE ON)
endif()

# The arguments of abi_check.cmake for target's library and its baseline file.
function(orvo_abi_args target baseline out)
  set(${out}
    -DABIDW=${ORVO_ABIDW} -DABIDIFF=${ORVO_ABIDIFF} -DLIBRARY=$<TARGET_FILE:${target}>
    -DBASELINE=${PROJECT_SOURCE_DIR}/abi/${baseline}
    "-DHEADERS=${PROJECT_SOURCE_DIR}/include;${PROJECT_BINARY_DIR}/include"
    -DWORK=${PROJECT_BINARY_DIR}/abi-${target} -P ${PROJECT_SOURCE_DIR}/cmake/abi_check.cmake
    PARENT_SCOPE)
endfunction()

# Each checked library: its target and its baseline under abi/.
set(ORVO_ABI_LIBRARIES orvo liborvo.abi orvo_fix liborvo_fix.abi orvo_c liborvo_c.abi)

if(ORVO_ABI_CHECKABLE)
  set(renew_commands)
  set(pairs ${ORVO_ABI_LIBRARIES})
  while(pairs)
    list(POP_FRONT pairs target baseline)
    orvo_abi_args(${target} ${baseline} args)
    list(APPEND renew_commands COMMAND ${CMAKE_COMMAND} -DMODE=renew ${args})
  endwhile()
  add_custom_target(orvo-abi-baseline
    ${renew_commands}
    DEPENDS orvo orvo_fix orvo_c
    COMMENT "Renewing the ABI baselines under ${PROJECT_SOURCE_DIR}/abi"
    VERBATIM)
else()
  message(STATUS "ABI check left out: ${ORVO_ABI_SKIP_REASON}")
endif()

# orvo_add_abi_test(): registers abi.liborvo, abi.liborvo_fix and abi.liborvo_c where the check
# applies.
function(orvo_add_abi_test)
  if(NOT ORVO_ABI_CHECKABLE)
    return()
  endif()
  set(pairs ${ORVO_ABI_LIBRARIES})
  while(pairs)
    list(POP_FRONT pairs target baseline)
    orvo_abi_args(${target} ${baseline} args)
    add_test(NAME abi.lib${target} COMMAND ${CMAKE_COMMAND} -DMODE=check ${args})
    set_tests_properties(abi.lib${target} PROPERTIES LABELS package)
  endwhile()
endfunction()
