# The ABI check of liborvo.so against the committed baseline abi/liborvo.abi (abigail-tools).
#
# The baseline is GCC's view of the library built with debug information, so the check runs
# where the build is the same kind: GCC, Debug or RelWithDebInfo, no sanitizer, not Windows.
#   ctest -R abi.liborvo                        compares (part of the test command)
#   cmake --build <dir> --target orvo-abi-baseline   renews the baseline for a new major version
set(ORVO_ABI_BASELINE ${PROJECT_SOURCE_DIR}/abi/liborvo.abi)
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

if(ORVO_ABI_CHECKABLE)
  set(orvo_abi_args
    -DABIDW=${ORVO_ABIDW} -DABIDIFF=${ORVO_ABIDIFF} -DLIBRARY=$<TARGET_FILE:orvo>
    -DBASELINE=${ORVO_ABI_BASELINE} "-DHEADERS=${PROJECT_SOURCE_DIR}/include;${PROJECT_BINARY_DIR}/include"
    -DWORK=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/abi_check.cmake)
  add_custom_target(orvo-abi-baseline
    COMMAND ${CMAKE_COMMAND} -DMODE=renew ${orvo_abi_args}
    DEPENDS orvo
    COMMENT "Renewing the ABI baseline ${ORVO_ABI_BASELINE}"
    VERBATIM)
else()
  message(STATUS "ABI check left out: ${ORVO_ABI_SKIP_REASON}")
endif()

# orvo_add_abi_test(): registers abi.liborvo where the check applies.
function(orvo_add_abi_test)
  if(ORVO_ABI_CHECKABLE)
    add_test(NAME abi.liborvo COMMAND ${CMAKE_COMMAND} -DMODE=check ${orvo_abi_args})
    set_tests_properties(abi.liborvo PROPERTIES LABELS package)
  endif()
endfunction()
