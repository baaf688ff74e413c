# Runs brakmoor-cli's save, holdings and roll commands against a throwaway data folder.
# Usage: cmake -DCLI=path/to/brakmoor-cli -DWORK=scratch/folder -P cli_smoke.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data)
set(ENV{BRAKMOOR_DATA_DIR} ${WORK}/data)

function(run expected_status out)
  execute_process(COMMAND ${CLI} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "brakmoor-cli ${ARGN}: exit ${status}, expected ${expected_status}\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(expect_contains text needle what)
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: expected '${needle}' in:\n${text}")
  endif()
endfunction()

# No store yet: a new record, nothing held.
run(0 out save show)
expect_contains("${out}" [["level":1,"points":0,]] "save show, empty folder")
run(0 out holdings)
if(NOT out STREQUAL "{}\n")
  message(FATAL_ERROR "holdings of a new record: '${out}'")
endif()

# The game's own store in the data folder.
file(WRITE ${WORK}/data/settings.json
     [=[{"brakmoor_save_v1":"{\"level\":4,\"heroMask\":128,\"heroShards\":[0,0,0,4],\"speedLevel\":2}"}]=])
run(0 out save show)
expect_contains("${out}" [["level":4,]] "save show from the store")
run(0 out holdings)
if(NOT out STREQUAL "{\"hero_7\":1,\"shard_3\":4,\"speed\":2}\n")
  message(FATAL_ERROR "holdings from the store: '${out}'")
endif()
run(0 out save bonus)
expect_contains("${out}" [["StartGold":100.0]] "save bonus")
expect_contains("${out}" [[{"MarchSpeed":0.0,]] "save bonus")

# A save text in a file, sanitised as the game loads it.
file(WRITE ${WORK}/save.json [[{"sendPercent":63,"banners":[1,2],"playerName":null}]])
run(0 out save show --file ${WORK}/save.json)
expect_contains("${out}" [["banners":[1,2,0,0,0,0,0,0],]] "save show --file")
expect_contains("${out}" [["sendPercent":75,]] "save show --file")

# A settings store named with --file or --save is read by its save key, as the game reads it.
file(COPY_FILE ${WORK}/data/settings.json ${WORK}/store.json)
file(REMOVE ${WORK}/data/settings.json)
run(0 out save show --file ${WORK}/store.json)
expect_contains("${out}" [["level":4,]] "save show --file of a settings store")
run(0 out save bonus --file ${WORK}/store.json)
expect_contains("${out}" [["StartGold":100.0]] "save bonus --file of a settings store")
run(0 out holdings --file ${WORK}/store.json)
if(NOT out STREQUAL "{\"hero_7\":1,\"shard_3\":4,\"speed\":2}\n")
  message(FATAL_ERROR "holdings --file of a settings store: '${out}'")
endif()
run(0 out rules --level 1 --save ${WORK}/store.json)
expect_contains("${out}" [["StartGold":180,]] "rules --save of a settings store")

# A file that is neither is refused by every command that reads one: exit 2, one line, nothing printed.
file(WRITE ${WORK}/prefs.json [[{"bm_device_id":"abc","bm_rally_count":2}]])
file(WRITE ${WORK}/empty.json "{}")
file(WRITE ${WORK}/text.txt "level = 4\n")
file(WRITE ${WORK}/list.json "[1, 2]")
file(WRITE ${WORK}/bad-store.json [[{"brakmoor_save_v1":"not a record"}]])
foreach(name prefs.json empty.json text.txt list.json bad-store.json)
  foreach(command "save;show;--file" "save;bonus;--file" "holdings;--file" "rules;--save")
    execute_process(COMMAND ${CLI} ${command} ${WORK}/${name}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REGEX MATCHALL "\n" lines "${errors}")
    list(LENGTH lines count)
    if(NOT status EQUAL 2 OR NOT output STREQUAL "" OR NOT count EQUAL 1 OR NOT errors MATCHES "${name}")
      message(FATAL_ERROR "brakmoor-cli ${command} ${name}: exit ${status}, expected 2 and one line naming the file\n"
                          "${output}${errors}")
    endif()
  endforeach()
endforeach()

run(0 out roll --odds warlord --count 20)
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 22)
  message(FATAL_ERROR "roll --count 20 printed ${count} lines:\n${out}")
endif()
expect_contains("${out}" "Odds:   Common 40%" "roll")

# Bad usage is refused with exit status 2; an unreadable file is a failure.
run(2 out roll --odds sometimes)
run(2 out roll)
run(2 out save show --nope)
run(2 out save)
run(1 out save show --file ${WORK}/missing.json)
