# The subsystems that others build on include none of those built on them: src/common includes
# no other subsystem, and src/platform (the stand-ins and the module handle) includes only
# src/common, so that time and runtime may use the platform without a cycle.
set(rules
  "common|message|storage|config|status|time|trading|security|runtime|transport|platform|fix"
  "platform|message|storage|config|status|time|trading|security|runtime|transport|fix")
set(findings)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(POP_FRONT parts subsystem)
  list(JOIN parts "|" forbidden)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${subsystem}/*.h ${SOURCE_DIR}/src/${subsystem}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"(${forbidden})/")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      list(APPEND findings "${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(findings)
  list(JOIN findings "\n" findings)
  message(FATAL_ERROR "includes against the direction of the dependencies:\n${findings}")
endif()
