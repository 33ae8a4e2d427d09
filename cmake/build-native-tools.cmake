# cmake -DSOURCE=<orvo> -DBINARY=<dir> -DGENERATOR=<generator> -P build-native-tools.cmake
# Builds the native exchange simulator in BINARY (configured there first if need be) with the
# host's compiler, for the tests of a cross build: the cross build's environment and toolchain
# say nothing about the host's.
if(NOT EXISTS ${BINARY}/CMakeCache.txt)
  execute_process(
    COMMAND /usr/bin/env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS
      ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCHMARKS=OFF
    OUTPUT_FILE ${BINARY}.configure.log ERROR_FILE ${BINARY}.configure.log
    RESULT_VARIABLE failed)
  if(failed)
    file(READ ${BINARY}.configure.log log)
    message(FATAL_ERROR "configuring the native tools in ${BINARY} failed:\n${log}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target orvo_fix_simulator
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the native exchange simulator in ${BINARY} failed")
endif()
