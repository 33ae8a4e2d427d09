# What the test tree needs when it is cross-built for Windows and run under Wine: GoogleTest
# built from Debian's sources with the cross compiler, the MinGW runtime DLLs beside every test
# program, and the Wine session fixture that the tests require.

# ---------------------------------------------------------------- GoogleTest
set(ORVO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${ORVO_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${ORVO_GTEST_SOURCE_DIR} "
                      "(Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its own CMake project defines the GTest:: names that find_package gives on Linux.
add_subdirectory(${ORVO_GTEST_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# ---------------------------------------------------------------- runtime DLLs
# libgcc is shared (exceptions cross module boundaries), so it, libstdc++ and winpthread go
# beside each program, where the Windows loader looks first (cmake/OrvoMingwRuntime.cmake finds
# them).
include(${PROJECT_SOURCE_DIR}/cmake/OrvoMingwRuntime.cmake)

# orvo_prepare_windows_test(<target>): the program gets a folder of its own, and the DLLs it
# needs are kept up to date in it on every build: the MinGW runtime, the DLLs it links other than
# orvo.dll (which comes from the path, see the toolchain file), and every DLL of the folders in
# its BUILD_RPATH, which on Linux name the modules it loads at run time (a test's own
# "strpack.dll", say; a folder per program keeps two such modules apart). The copy runs after
# the program and whatever it depends on are built, so a rebuilt module reaches it too.
function(orvo_prepare_windows_test target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}.bin)
  set(linked "$<FILTER:$<TARGET_RUNTIME_DLLS:${target}>,EXCLUDE,/orvo\\.dll$>")
  add_custom_target(${target}_dlls ALL
    COMMAND ${CMAKE_COMMAND}
      "-DDEST=$<TARGET_FILE_DIR:${target}>"
      "-DFILES=$<JOIN:${ORVO_MINGW_RUNTIME_DLLS};${linked},|>"
      "-DDIRS=$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},BUILD_RPATH>>,|>"
      -P ${PROJECT_SOURCE_DIR}/cmake/copy-dlls.cmake
    VERBATIM)
  add_dependencies(${target}_dlls ${target})
endfunction()

# orvo_drop_elf_link_options(): the test programs' link options that only the ELF linker knows
# (run-path tags) are left out; the Windows loader finds modules beside the program instead.
function(orvo_drop_elf_link_options)
  get_property(targets GLOBAL PROPERTY ORVO_WINDOWS_TESTS)
  foreach(target IN LISTS targets)
    get_target_property(options ${target} LINK_OPTIONS)
    if(options)
      list(FILTER options EXCLUDE REGEX "^-Wl,--(disable|enable)-new-dtags$")
      set_property(TARGET ${target} PROPERTY LINK_OPTIONS ${options})
    endif()
  endforeach()
endfunction()

# ---------------------------------------------------------------- the Wine session
# The Wine environment of this build tree (ORVO_WINE_ENV, from the toolchain file) for shells:
# scripts/test-windows and anyone running a program by hand source <build>/wine-env.sh.
set(orvo_wine_env_lines "# Generated from ORVO_WINE_ENV (cmake/toolchain-mingw-common.cmake).\n")
foreach(assignment IN LISTS ORVO_WINE_ENV)
  string(APPEND orvo_wine_env_lines "export ${assignment}\n")
endforeach()
string(APPEND orvo_wine_env_lines ": \"\${HOME:=${PROJECT_BINARY_DIR}}\"  # Wine wants one\nexport HOME\n")
file(WRITE ${PROJECT_BINARY_DIR}/wine-env.sh "${orvo_wine_env_lines}")
# The emulator starts the session with the first program (listing the tests included); this
# cleanup fixture ends it after the last test that needs it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine.session_stop
    COMMAND /usr/bin/env ${ORVO_WINE_ENV} ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh stop)
  set_tests_properties(wine.session_stop PROPERTIES FIXTURES_CLEANUP wine_session TIMEOUT 60)
endif()
