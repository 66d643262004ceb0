# The program records a scripted run, replays it headless to the same trace, and refuses an edited replay
# with exit status 2 and one line naming the file and line.
file(REMOVE_RECURSE ${KD_WORK})
file(MAKE_DIRECTORY ${KD_WORK})
execute_process(COMMAND ${KD_BIN} --headless --frames 6000 --offline --seed 7 --script ${KD_SCRIPT}
                        --data-dir ${KD_WORK}/data --record ${KD_WORK}/run.replay --trace ${KD_WORK}/recorded.jsonl
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "recording exited ${rc}: ${err}")
endif()
execute_process(COMMAND ${KD_BIN} --headless --offline --replay ${KD_WORK}/run.replay
                        --trace ${KD_WORK}/replayed.jsonl
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "replay exited ${rc}: ${err}")
endif()
file(READ ${KD_WORK}/recorded.jsonl recorded)
file(READ ${KD_WORK}/replayed.jsonl replayed)
if(NOT recorded STREQUAL replayed)
  message(FATAL_ERROR "the replay's trace differs from the recorded one")
endif()
string(LENGTH "${recorded}" size)
if(size LESS 1000)
  message(FATAL_ERROR "the recorded trace is too short to be the scripted run")
endif()

file(READ ${KD_WORK}/run.replay replay)
string(REPLACE "key-down left" "key-down right" tampered "${replay}")
if(tampered STREQUAL replay)
  message(FATAL_ERROR "the recorded replay has no left key to edit")
endif()
file(WRITE ${KD_WORK}/tampered.replay "${tampered}")
execute_process(COMMAND ${KD_BIN} --headless --replay ${KD_WORK}/tampered.replay
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "tampered.replay:[0-9]+: the checksum does not match")
  message(FATAL_ERROR "an edited replay must exit 2 naming its file and line, got ${rc}: ${err}")
endif()
string(REGEX MATCHALL "\n" breaks "${err}")
list(LENGTH breaks count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the refusal must be one line: ${err}")
endif()
