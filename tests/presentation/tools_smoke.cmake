# Runs brakmoor-cli sprites and the gunshot generator into a throwaway folder.
# Usage: cmake -DCLI=path/to/brakmoor-cli -DSFX=path/to/sfx_generator -DASSETS=assets -DWORK=scratch -P tools_smoke.cmake
file(REMOVE_RECURSE ${WORK})

function(run expected_status)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${ARGN}: exit ${status}, expected ${expected_status}\n${output}${errors}")
  endif()
endfunction()

# Every sprite as KEY.png, each a real PNG.
run(2 ${CLI} sprites)
run(0 ${CLI} sprites --out ${WORK}/sprites)
file(GLOB pngs ${WORK}/sprites/*.png)
list(LENGTH pngs count)
if(NOT count EQUAL 21)
  message(FATAL_ERROR "sprites: expected 21 PNG files, found ${count}")
endif()
foreach(key hexfill hexsolid hexring circle rounded button trees mountains flowers dunes grassy castle flag crown
            skull shield coin star sword cloud wave)
  file(READ ${WORK}/sprites/${key}.png magic LIMIT 8 HEX)
  if(NOT magic STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "sprites: ${key}.png is not a PNG (${magic})")
  endif()
endforeach()

# The generator is repeatable, and the committed sounds are what it makes today.
run(0 ${SFX} --out ${WORK}/sfx)
foreach(name gunshot fromdistance)
  file(SHA256 ${WORK}/sfx/${name}.wav made)
  file(SHA256 ${ASSETS}/Sfx/${name}.wav shipped)
  if(NOT made STREQUAL shipped)
    message(FATAL_ERROR "sfx_generator: ${name}.wav differs from assets/Sfx/${name}.wav; run it again and commit")
  endif()
endforeach()
