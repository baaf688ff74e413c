# Builds the two probes in the build tree: the right-way one must build, the wrong-way one must
# fail because its header is not found (and not for any other reason).
#   cmake -DBUILD=<build folder> -DCONFIG=<config> -P probe_build.cmake
function(build_probe target out_status out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --config "${CONFIG}" --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

build_probe(layer_probe_right_way status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the right-way probe did not build:\n${output}")
endif()
build_probe(layer_probe_wrong_way status output)
if(status EQUAL 0)
  message(FATAL_ERROR "progression compiled an include of the battle's header")
endif()
if(NOT output MATCHES "battle/game_controller\\.h'?:? (No such file|file not found)")
  message(FATAL_ERROR "the wrong-way probe failed, but not on its include:\n${output}")
endif()
