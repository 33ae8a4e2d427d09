# Configures the tree as a user who wants only the library would, on a machine without
# GoogleTest and Google Benchmark: the configure succeeds, says so, and leaves both off.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${CMAKE_GENERATOR}
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed:\n${out}\n${err}")
endif()
foreach(said IN ITEMS "tests are off" "benchmarks are off")
  string(FIND "${out}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the configure does not say \"${said}\":\n${out}")
  endif()
endforeach()
file(STRINGS ${WORK_DIR}/CMakeCache.txt options REGEX "^ORVO_BUILD_(TESTS|BENCHMARKS):BOOL=")
if(NOT options STREQUAL "ORVO_BUILD_BENCHMARKS:BOOL=OFF;ORVO_BUILD_TESTS:BOOL=OFF")
  message(FATAL_ERROR "expected tests and benchmarks off, got: ${options}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
