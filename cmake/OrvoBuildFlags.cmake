# Warning and sanitizer settings shared by every target of the project (never exported).
add_library(orvo_build_flags INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(orvo_build_flags INTERFACE -Wall -Wextra $<$<BOOL:${ORVO_WERROR}>:-Werror>)
endif()
# Clang checks the locking that orvo/kit/mutex.h's annotations describe.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(orvo_build_flags INTERFACE -Wthread-safety)
endif()

# Sanitizers apply to everything built here (library, tests, test modules), so that a report in
# any module fails the run.
if(ORVO_SANITIZE)
  add_compile_options(-fsanitize=${ORVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORVO_SANITIZE})
endif()
