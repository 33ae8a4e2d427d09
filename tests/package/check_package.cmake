cmake_minimum_required(VERSION 3.25)  # the policies of the project, IN_LIST among them
# Puts the package where a user would get it, then builds and runs the consumer with find_package
# and with pkg-config, and a transport module against it.
#   MODE install: cmake --install into a staging prefix.
#   MODE deb:     cpack's Debian packages, each unpacked into one scratch root (as dpkg would
#                 install them), checked for the packages and dependencies expected.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

if(MODE STREQUAL "deb")
  run(cpack --config ${ORVO_BINARY_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
  set(root ${WORK_DIR}/root)
  set(debs)
  foreach(entry IN LISTS EXPECTED_DEPENDS)
    string(REPLACE ":" ";" entry "${entry}")
    list(POP_FRONT entry package needs)
    string(REPLACE "," ";" needs "${needs}")
    file(GLOB deb ${WORK_DIR}/packages/${package}_*.deb)
    if(NOT deb)
      message(FATAL_ERROR "no package ${package} among: ${WORK_DIR}/packages")
    endif()
    list(APPEND debs ${deb})
    set(deb_${package} ${deb})
    run(dpkg-deb -x ${deb} ${root})
    # Exactly the project's packages the table names, at this version; the system's as found.
    execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
    string(REGEX MATCHALL "(lib)?orvo[a-z0-9-]*" own "${depends}")
    list(SORT own)
    list(SORT needs)
    if(NOT own STREQUAL needs)
      message(FATAL_ERROR "${package} depends on [${own}] of the project, not [${needs}]: ${depends}")
    endif()
    foreach(need IN LISTS needs)
      if(NOT depends MATCHES "(^|, )${need} \\(= ${VERSION}\\)")
        message(FATAL_ERROR "${package} does not depend on ${need} (= ${VERSION}): ${depends}")
      endif()
    endforeach()
  endforeach()
  # Debian's own check: no error and no warning (an override names its reason in the package).
  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${debs}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "lintian reports (${rc}):\n${out}${err}")
    endif()
  endif()
  # Some of the packages only: the core's development files work without the FIX codec, and a
  # component asked for but missing is named, with the package that provides it. Each case:
  # packages, what find_package asks, what the configure output must say (or "found").
  set(probe ${WORK_DIR}/component-probe)
  file(WRITE ${probe}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\n"
       "project(probe LANGUAGES CXX)\nif(ASK)\n"
       "  find_package(orvo 1.0 CONFIG REQUIRED COMPONENTS \${ASK})\nelse()\n"
       "  find_package(orvo 1.0 CONFIG REQUIRED)\nendif()\n")
  set(cases
    "liborvo1,liborvo-dev" "" "found"
    "liborvo1,liborvo-dev" "fix" "component fix .* is not installed, its CMake targets .* install Debian package liborvo-fix-dev"
    "liborvo1,liborvo-dev,liborvo-fix-dev" "fix" "component fix .* its library .* install Debian package liborvo-fix1"
    "liborvo1,liborvo-dev" "fx" "orvo has no component fx")
  if(NOT "liborvo-fix-dev" IN_LIST EXPECTED_PACKAGES)
    set(cases)
  endif()
  set(index 0)
  while(cases)
    list(POP_FRONT cases packages ask expected)
    math(EXPR index "${index} + 1")
    set(partial ${WORK_DIR}/partial-${index})
    string(REPLACE "," ";" packages "${packages}")
    foreach(package IN LISTS packages)
      run(dpkg-deb -x ${deb_${package}} ${partial})
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${probe} -B ${partial}/build -G ${CMAKE_GENERATOR}
                      -DCMAKE_PREFIX_PATH=${partial}${INSTALL_PREFIX} -DCMAKE_CXX_COMPILER=${CXX}
                      "-DASK=${ask}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
    if(expected STREQUAL "found" AND NOT rc EQUAL 0)
      message(FATAL_ERROR "find_package(orvo) fails with [${packages}] only:\n${out}${err}")
    elseif(NOT expected STREQUAL "found" AND (rc EQUAL 0 OR NOT said MATCHES "${expected}"))
      message(FATAL_ERROR "find_package(orvo COMPONENTS ${ask}) with [${packages}] gave ${rc}, not "
                          "\"${expected}\":\n${out}${err}")
    endif()
  endwhile()
  set(stage ${root}${INSTALL_PREFIX})
else()
  set(stage ${WORK_DIR}/stage)
  run(${CMAKE_COMMAND} --install ${ORVO_BINARY_DIR} --prefix ${stage})
endif()

# 1. find_package(orvo 1.0 CONFIG REQUIRED)
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/cmake-consumer -G ${CMAKE_GENERATOR}
    -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
run(${WORK_DIR}/cmake-consumer/consumer)
run(${WORK_DIR}/cmake-consumer/fix_consumer)

# 2. pkg-config --cflags --libs orvo
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pcdirs ${stage}/lib*/pkgconfig ${stage}/lib/*/pkgconfig)
string(REPLACE ";" ":" pcpath "${pcdirs}")
set(ENV{PKG_CONFIG_PATH} ${pcpath})
# No prefix given: the .pc file finds the staged tree from where it lies.
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs orvo
                RESULT_VARIABLE rc
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know orvo (PKG_CONFIG_PATH=${pcpath})")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
string(REGEX MATCH "-L[^ ;]+" libdir_flag "${flags}")
string(SUBSTRING "${libdir_flag}" 2 -1 libdir)
if(NOT libdir MATCHES "^${stage}")
  message(FATAL_ERROR "orvo.pc points at ${libdir}, not at the staged tree ${stage}")
endif()
if(flags MATCHES "-std=")
  message(FATAL_ERROR "orvo.pc forces a language standard on its clients: ${flags}")
endif()
# A C++20 client stays a C++20 client.
run(${CXX} -std=c++20 -DORVO_CONSUMER_CXX20 ${CONSUMER_SOURCE_DIR}/main.cpp ${flags}
    -Wl,-rpath,${libdir} -o ${WORK_DIR}/pkgconfig-consumer)
run(${WORK_DIR}/pkgconfig-consumer)
# The codec library through its own file, which brings orvo's along.
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs orvo-fix
                RESULT_VARIABLE rc
                OUTPUT_VARIABLE fix_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know orvo-fix (PKG_CONFIG_PATH=${pcpath})")
endif()
separate_arguments(fix_flags UNIX_COMMAND "${fix_flags}")
run(${CXX} -std=c++17 ${CONSUMER_SOURCE_DIR}/fix_main.cpp ${fix_flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/pkgconfig-fix-consumer)
run(${WORK_DIR}/pkgconfig-fix-consumer)

# 3. The transport module of docs/transport.md ("Building a module"), built from the page's own
# CMake lines and source against the staged install, passes the installed orvo-provider-check
# through the page's own test line.
file(READ ${DOCS_DIR}/transport.md page)
set(module_dir ${WORK_DIR}/module)
foreach(file IN ITEMS CMakeLists.txt echo_provider.cpp)
  set(marker "<!-- module ${file} -->\n")
  string(FIND "${page}" "${marker}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "docs/transport.md has no block marked ${marker}")
  endif()
  string(SUBSTRING "${page}" ${start} -1 rest)
  string(FIND "${rest}" "\n" fence_end)  # the marker line
  math(EXPR fence_end "${fence_end} + 1")
  string(SUBSTRING "${rest}" ${fence_end} -1 rest)
  string(FIND "${rest}" "\n" code_start)  # the opening fence
  math(EXPR code_start "${code_start} + 1")
  string(SUBSTRING "${rest}" ${code_start} -1 rest)
  string(FIND "${rest}" "\n```\n" code_end)
  string(SUBSTRING "${rest}" 0 ${code_end} code)
  file(WRITE ${module_dir}/${file} "${code}\n")
endforeach()
run(${CMAKE_COMMAND} -S ${module_dir} -B ${module_dir}/build -G ${CMAKE_GENERATOR}
    -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
run(${CMAKE_COMMAND} --build ${module_dir}/build)
run(${CMAKE_CTEST_COMMAND} --test-dir ${module_dir}/build --output-on-failure)
run(${CMAKE_COMMAND} --install ${module_dir}/build)

# 4. The installed orvo-fix checks messages with the installed FIX 4.4 data dictionary.
file(GLOB libdirs ${stage}/lib ${stage}/lib/*-linux-gnu)
string(REPLACE ";" ":" libpath "${libdirs}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libpath}
                  ${stage}/bin/orvo-fix check --dict ${stage}/share/orvo/fix/FIX44.xml ${FIX_MESSAGES}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "4 passed, 0 failed\n")
  message(FATAL_ERROR "installed orvo-fix check gave ${rc}:\n${out}${err}")
endif()

# 5. The plug-in modules are in the module folder orvo.pc names, none in the library folder, and
# are found there by name: the installed orvo-provider-check loads the FIX transport as
# "orvo_fix_transport.dll" and the page's echo module, installed by its own CMake lines, as
# "echo_transport.dll"; the localisation module serves its texts (all only from there).
execute_process(COMMAND ${PKG_CONFIG} --variable=moduledir orvo
                OUTPUT_VARIABLE moduledir OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB unversioned ${libdir}/lib*.so)
foreach(file IN LISTS unversioned)
  if(NOT IS_SYMLINK ${file})
    message(FATAL_ERROR "a module in the public library folder: ${file}")
  endif()
endforeach()
if(NOT EXISTS ${moduledir}/liborvo_fix_transport.so)
  message(FATAL_ERROR "no liborvo_fix_transport.so in the module folder ${moduledir}")
endif()
# (The library path stands in for the system folders, where the module's own libraries lie.)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libpath}
                        ${stage}/bin/orvo-provider-check orvo_fix_transport.dll FIX:127.0.0.1:1
                        --filter "describes itself"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "1 passed, 0 failed")
  message(FATAL_ERROR "the installed orvo-provider-check did not find the FIX transport in "
                      "${moduledir} (${rc}):\n${out}${err}")
endif()
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libpath}
    ${stage}/bin/orvo-provider-check echo_transport.dll echo:localhost:7000)
if(MODE STREQUAL "deb" AND "orvo-strpack" IN_LIST EXPECTED_PACKAGES)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libpath} ${WORK_DIR}/pkgconfig-consumer --localised)
endif()
