# The defaults of ORVO_BUILD_TESTS and ORVO_BUILD_BENCHMARKS: on at the top level when their
# dependencies are found, off (and said so) otherwise. An explicit -DORVO_BUILD_TESTS=ON still
# requires GoogleTest.
set(ORVO_TESTS_DEFAULT OFF)
set(ORVO_BENCHMARKS_DEFAULT OFF)
if(ORVO_TOP_LEVEL)
  if(CMAKE_CROSSCOMPILING)
    # Cross builds compile GoogleTest from Debian's sources (cmake/WindowsTestSupport.cmake).
    if(EXISTS /usr/src/googletest/CMakeLists.txt)
      set(ORVO_TESTS_DEFAULT ON)
    endif()
  else()
    find_package(GTest QUIET)
    if(TARGET GTest::gtest AND TARGET GTest::gmock)
      set(ORVO_TESTS_DEFAULT ON)
    endif()
    find_package(benchmark CONFIG QUIET)
    if(benchmark_FOUND)
      set(ORVO_BENCHMARKS_DEFAULT ON)
    endif()
  endif()
  if(NOT ORVO_TESTS_DEFAULT AND NOT DEFINED ORVO_BUILD_TESTS)
    message(STATUS "GoogleTest with GoogleMock not found: tests are off "
                   "(Debian: libgtest-dev libgmock-dev, or googletest for cross builds)")
  endif()
  if(NOT ORVO_BENCHMARKS_DEFAULT AND NOT DEFINED ORVO_BUILD_BENCHMARKS)
    message(STATUS "Google Benchmark not found: benchmarks are off (Debian: libbenchmark-dev)")
  endif()
endif()
