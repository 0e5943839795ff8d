# Runs a loader's program over every input of a fuzz corpus; each input must
# get one answer, a picture or an error, and the program must end well.
#   -DCORPUS=dir -DPROGRAM=program[;arguments]
file(GLOB inputs "${CORPUS}/*")
if(inputs STREQUAL "")
  message(FATAL_ERROR "no inputs in ${CORPUS}")
endif()
execute_process(COMMAND ${PROGRAM} ${inputs} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REGEX MATCHALL ": ok " oks "${out}")
string(REGEX MATCHALL ": error: " errors "${out}")
list(LENGTH inputs n)
list(LENGTH oks n_ok)
list(LENGTH errors n_error)
math(EXPR answered "${n_ok} + ${n_error}")
if(NOT rc EQUAL 0 OR NOT answered EQUAL n)
  message(FATAL_ERROR "${PROGRAM}: exit ${rc}, ${answered} answers for ${n} inputs\n${out}\n${err}")
endif()
message(STATUS "${PROGRAM}: ${n_ok} pictures, ${n_error} refused with an error")
