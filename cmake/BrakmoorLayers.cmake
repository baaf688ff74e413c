# Include roots that follow the layers.
#
# Every library exports only its own folder's headers, under the spelling the code uses
# ("engine/log.h", "engine/ui/node.h", "battle/game_map.h"). The headers are linked into a root of
# the library's own in the build tree, so the engine core's root holds engine/*.h but not
# engine/ui/*.h, and a library that does not link battle finds no "battle/..." header at all: an
# include that runs against the layers is a build error. The layer_includes test reads every
# library's folder and fails on a wrong-way include that the compiler may not see (a header no
# source of its own library includes, a path relative to the including file).

set(BRAKMOOR_LAYER_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}")

# brakmoor_library_headers(target [DIR folder] [PREFIX spelling])
#   Exports the headers directly in DIR (default: the current folder; subfolders are libraries of
#   their own) as "<PREFIX>/<name>.h". PREFIX defaults to DIR's path below src/, or below the top of
#   the tree for folders outside src/ (server/net -> "server/net").
function(brakmoor_library_headers target)
  cmake_parse_arguments(H "" "DIR;PREFIX" "" ${ARGN})
  if(NOT H_DIR)
    set(H_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(H_DIR "${H_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT DEFINED H_PREFIX)
    file(RELATIVE_PATH H_PREFIX "${CMAKE_SOURCE_DIR}" "${H_DIR}")
    string(REGEX REPLACE "^src/" "" H_PREFIX "${H_PREFIX}")
  endif()

  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  # Built afresh at every configure, so a header removed from the folder leaves the root too.
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/${H_PREFIX}")
  file(GLOB headers CONFIGURE_DEPENDS "${H_DIR}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    file(CREATE_LINK "${header}" "${root}/${H_PREFIX}/${name}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
  brakmoor_use_precompiled(${target} brakmoor_library_pch)

  set_target_properties(${target} PROPERTIES BRAKMOOR_HEADER_DIR "${H_DIR}" BRAKMOOR_INCLUDE_PREFIX "${H_PREFIX}")
  set_property(GLOBAL APPEND PROPERTY BRAKMOOR_LIBRARIES ${target})
endfunction()

# Our libraries that `target` links, directly or through others.
function(_brakmoor_linked_libraries target out)
  get_property(ours GLOBAL PROPERTY BRAKMOOR_LIBRARIES)
  set(found "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(links ${current} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(link IN_LIST ours AND NOT link IN_LIST found)
        list(APPEND found ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A program that shares its folder with a library (the game beside brakmoor_game) may include what
# it links itself: map lines naming each of its sources (and the header of the same name).
function(_brakmoor_program_files lib dir out)
  set(lines "")
  if(EXISTS "${dir}/CMakeLists.txt")
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(program IN LISTS targets)
      get_target_property(type ${program} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        continue()
      endif()
      _brakmoor_linked_libraries(${program} uses)
      get_target_property(sources ${program} SOURCES)
      foreach(source IN LISTS sources)
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${dir}")
        get_filename_component(source_dir "${source}" DIRECTORY)
        if(NOT source_dir STREQUAL dir)
          continue()
        endif()
        string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
        foreach(file IN ITEMS "${source}" "${header}")
          string(MAKE_C_IDENTIFIER "${file}" key)
          string(APPEND lines "set(FILE_${key}_TARGET ${program})\nset(FILE_${key}_USES ${uses})\n")
        endforeach()
      endforeach()
    endforeach()
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# brakmoor_layer_checks(): once every library exists. Refuses an include folder inside the source
# tree (the one way around the roots), writes the map of folders, spellings and links, and adds
# the test that reads every library's includes against it.
function(brakmoor_layer_checks)
  get_property(ours GLOBAL PROPERTY BRAKMOOR_LIBRARIES)
  set(map "# Written by brakmoor_layer_checks(): one library per folder, what it may include.\n")
  string(APPEND map "set(LAYER_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")\nset(LAYER_LIBRARIES ${ours})\n")
  foreach(lib IN LISTS ours)
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${lib} ${property})
      foreach(dir IN LISTS dirs)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE in_sources)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${dir}" NORMALIZE in_build)
        if(dir AND in_sources AND NOT in_build)
          message(FATAL_ERROR "${lib} adds the source folder ${dir} to its include path; "
                              "export headers with brakmoor_library_headers() so the layers hold.")
        endif()
      endforeach()
    endforeach()
    get_target_property(dir ${lib} BRAKMOOR_HEADER_DIR)
    get_target_property(prefix ${lib} BRAKMOOR_INCLUDE_PREFIX)
    _brakmoor_linked_libraries(${lib} uses)
    string(APPEND map "set(${lib}_DIR \"${dir}\")\nset(${lib}_PREFIX \"${prefix}\")\nset(${lib}_USES ${uses})\n")
    _brakmoor_program_files(${lib} "${dir}" programs)
    string(APPEND map "${programs}")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/layer_map.cmake" "${map}")

  if(BRAKMOOR_TESTS)
    add_test(NAME layer_includes
      COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_BINARY_DIR}/layer_map.cmake
              -P ${BRAKMOOR_LAYER_SCRIPTS}/check_layer_includes.cmake)
  endif()
endfunction()
