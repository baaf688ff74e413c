# The include check over a small tree of three libraries: lower, lower/keep above it, upper on
# top. The tree as it stands passes; each wrong-way include written into it must then be named.
#   cmake -DCHECK=<check_layer_includes.cmake> -DFIXTURE=<fixture> -DWORK=<scratch> -P check_fixture.cmake
file(REMOVE_RECURSE "${WORK}")
file(COPY "${FIXTURE}/" DESTINATION "${WORK}/tree")
set(tree "${WORK}/tree")
file(WRITE "${WORK}/layer_map.cmake" "
set(LAYER_SOURCE_DIR \"${tree}\")
set(LAYER_LIBRARIES lower lower_keep upper)
set(lower_DIR \"${tree}/lower\")
set(lower_PREFIX lower)
set(lower_USES )
set(lower_keep_DIR \"${tree}/lower/keep\")
set(lower_keep_PREFIX lower/keep)
set(lower_keep_USES lower)
set(upper_DIR \"${tree}/upper\")
set(upper_PREFIX upper)
set(upper_USES lower lower_keep)
")

function(run_check out_status out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${WORK}/layer_map.cmake -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

run_check(status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check refused a tree whose includes all follow the layers:\n${output}")
endif()

# A header no source of its own library includes, so only the check can see it; a path relative
# to the including folder into the library above; a path that climbs out into a neighbour.
file(WRITE "${tree}/lower/wrong_way.h" "#pragma once\n#include \"upper/castle.h\"\n")
file(WRITE "${tree}/lower/shortcut.cpp" "#include \"keep/tower.h\"\n")
file(WRITE "${tree}/upper/climb.cpp" "#include \"../lower/road.h\"\n")
run_check(status output)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong-way includes:\n${output}")
endif()
foreach(expected
    "lower/wrong_way.h: \"upper/castle.h\" belongs to upper, which lower does not link"
    "lower/shortcut.cpp: \"keep/tower.h\" is reached relative to lower's folder"
    "upper/climb.cpp: \"../lower/road.h\" climbs out of upper's folder")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report ${expected}:\n${output}")
  endif()
endforeach()
