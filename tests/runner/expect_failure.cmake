# Runs the runner on a scenario that must fail and checks that the failure is
# reported as it should be: exit code not 0, "FILE:LINE: " and the words the
# scenario names in its "# fails at LINE: WORDS" comment, "0 passed, 1 failed".
# A "# runner options: ..." comment passes options to the runner.
file(STRINGS ${SCENARIO} lines)
set(options "")
foreach(line IN LISTS lines)
  if(line MATCHES "^# fails at ([0-9]+): (.*)$")
    set(fail_line ${CMAKE_MATCH_1})
    set(fail_words "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^# runner options: (.*)$")
    separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT DEFINED fail_line)
  message(FATAL_ERROR "${SCENARIO} has no \"# fails at LINE: WORDS\" comment")
endif()

execute_process(COMMAND ${RUNNER} ${options} ${SCENARIO}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(code EQUAL 0)
  message(FATAL_ERROR "the scenario passed, but it must fail")
endif()
foreach(expected "${SCENARIO}:${fail_line}: " "${fail_words}" "0 passed, 1 failed")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the runner's report lacks \"${expected}\"")
  endif()
endforeach()
