# Fails when the last Doxygen run over the public headers warned (target orvo-docs).
if(NOT EXISTS ${LOG})
  message(FATAL_ERROR "no Doxygen log at ${LOG}: build the target orvo-docs first")
endif()
file(READ ${LOG} warnings)
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "Doxygen warned about the public headers:\n${warnings}")
endif()
