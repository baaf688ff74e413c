# cmake -DMAP=<layer_map.cmake> -P check_layer_includes.cmake
#
# Reads every header and source in every library's folder and fails, naming each one, on an
# include that runs against the layers: a header of a library the including library does not
# link, a header reached by a path relative to the including file's folder, or a path that climbs
# out of it with "..". The map (written by brakmoor_layer_checks) gives each library's folder, the
# spelling of its headers and the libraries it links.
cmake_minimum_required(VERSION 3.25)
if(NOT MAP)
  message(FATAL_ERROR "usage: cmake -DMAP=<layer_map.cmake> -P check_layer_includes.cmake")
endif()
include("${MAP}")

foreach(lib IN LISTS LAYER_LIBRARIES)
  string(MAKE_C_IDENTIFIER "${${lib}_PREFIX}" key)
  set(owner_of_${key} ${lib})
endforeach()

set(faults "")
foreach(lib IN LISTS LAYER_LIBRARIES)
  set(dir "${${lib}_DIR}")
  file(GLOB files "${dir}/*.h" "${dir}/*.cpp")
  foreach(file IN LISTS files)
    # A program's own file in the folder includes by the program's links.
    string(MAKE_C_IDENTIFIER "${file}" key)
    if(DEFINED FILE_${key}_TARGET)
      set(user ${FILE_${key}_TARGET})
      set(uses ${FILE_${key}_USES})
    else()
      set(user ${lib})
      set(uses ${${lib}_USES})
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" included "${line}")
      file(RELATIVE_PATH shown "${LAYER_SOURCE_DIR}" "${file}")
      get_filename_component(included_dir "${included}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "${included_dir}" key)
      set(owner "${owner_of_${key}}")
      if(included MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND faults "${shown}: \"${included}\" climbs out of ${lib}'s folder")
      elseif(included_dir STREQUAL "")
        # A header of the same folder, or a library's own header named plainly.
      elseif(owner)
        if(NOT owner STREQUAL lib AND NOT owner IN_LIST uses)
          list(APPEND faults "${shown}: \"${included}\" belongs to ${owner}, which ${user} does not link")
        endif()
      elseif(EXISTS "${dir}/${included}")
        list(APPEND faults "${shown}: \"${included}\" is reached relative to ${lib}'s folder, past the include roots")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  foreach(fault IN LISTS faults)
    message(NOTICE "wrong-way include: ${fault}")
  endforeach()
  message(FATAL_ERROR "${count} include(s) run against the layers; see the layers in docs/design.md.")
endif()
message(STATUS "every include follows the layers (${LAYER_LIBRARIES})")
