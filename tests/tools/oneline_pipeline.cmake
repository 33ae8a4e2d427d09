# Runs the installed-to-be program: `orvo-fix print --oneline FILE | orvo-fix encode` must give
# back FILE's bytes, and a usage error must exit with 2.
# -DTOOL=<orvo-fix> -DINPUT=<messages> -DOUTPUT=<scratch file>
execute_process(COMMAND ${TOOL} print --oneline ${INPUT}
                COMMAND ${TOOL} encode
                OUTPUT_FILE ${OUTPUT}
                RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0")
  message(FATAL_ERROR "orvo-fix print --oneline | orvo-fix encode exited with ${statuses}")
endif()
file(READ ${INPUT} expected HEX)
file(READ ${OUTPUT} actual HEX)
if(NOT expected STREQUAL actual)
  message(FATAL_ERROR "the bytes encoded back differ from ${INPUT}")
endif()
execute_process(COMMAND ${TOOL} print --no-such-option
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 2 OR NOT error MATCHES "^orvo-fix: unknown option '--no-such-option' for print\n")
  message(FATAL_ERROR "a usage error gave status ${status} and: ${error}")
endif()
