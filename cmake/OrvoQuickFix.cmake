# QuickFIX (Debian libquickfix-dev), the peer of the tests, the benchmarks and the exchange
# simulator; never linked into what the package ships. Native builds only.
find_path(ORVO_QUICKFIX_INCLUDE quickfix/Application.h)
find_library(ORVO_QUICKFIX_LIB quickfix)
if(NOT CMAKE_CROSSCOMPILING AND ORVO_QUICKFIX_INCLUDE AND ORVO_QUICKFIX_LIB)
  set(ORVO_QUICKFIX_FOUND ON)
else()
  set(ORVO_QUICKFIX_FOUND OFF)
endif()

# orvo_use_quickfix(TARGET [PUBLIC|PRIVATE|INTERFACE]): compiles TARGET against QuickFIX's headers
# and links it with the library. QuickFIX's headers use dynamic exception lists (throw()), which
# C++17 removed, so the target is C++14; their warnings are not ours to fix. Debian's library is
# built with TLS, whose acceptors its headers declare only under HAVE_SSL.
function(orvo_use_quickfix target)
  set(link_scope PRIVATE)
  if(ARGC GREATER 1)
    set(link_scope ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES CXX_STANDARD 14 CXX_STANDARD_REQUIRED ON)
  target_include_directories(${target} SYSTEM PRIVATE ${ORVO_QUICKFIX_INCLUDE})
  target_compile_options(${target} PRIVATE -Wno-deprecated -Wno-deprecated-declarations)
  target_compile_definitions(${target} PRIVATE HAVE_SSL=1)
  target_link_libraries(${target} ${link_scope} ${ORVO_QUICKFIX_LIB})
endfunction()
