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
