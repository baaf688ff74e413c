# brakmoor --headless --script on a bad script: exit 2 and one message with the file and line number.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/bad.txt "wait 0.1\n\ntap-node Btn_PLAY\njump 3\n")
set(ENV{BRAKMOOR_DATA_DIR} ${WORK}/data)
execute_process(COMMAND ${BRAKMOOR} --headless --script ${WORK}/bad.txt
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "bad script: expected exit status 2, got ${status}\n${err}")
endif()
if(NOT err MATCHES "bad.txt:4: unknown command 'jump'")
  message(FATAL_ERROR "bad script: the message does not name line 4:\n${err}")
endif()

execute_process(COMMAND ${BRAKMOOR} --headless --script ${WORK}/missing.txt RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "missing script: expected exit status 2, got ${status}\n${err}")
endif()
