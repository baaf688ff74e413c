# Precompiled headers: nlohmann/json and the standard headers that most of our units read are parsed
# once for all the libraries, in one precompiled header that every library reuses (tests/ has its own,
# with GoogleTest, for the test code).
#
# GCC takes a precompiled header only in a unit whose macros match the ones it was built with, and
# otherwise reads the headers themselves (CMake asks for -Winvalid-pch, so a mismatch shows as a
# warning). Everything builds with -pthread for that reason: SDL's flags define _REENTRANT, which the
# C library's headers test. Clang refuses a header built with other definitions instead of ignoring
# it, so under clang every unit reads the headers.

# ccache cannot cache a unit that reads a precompiled header (unless told to be sloppy about its
# macros), and a cached rebuild has no need of one: with a compiler launcher, units read the headers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(BRAKMOOR_PRECOMPILE ON)
else()
  set(BRAKMOOR_PRECOMPILE OFF)
endif()

set(BRAKMOOR_PRECOMPILED_HOST_SOURCE "${CMAKE_CURRENT_LIST_DIR}/precompiled_host.cpp")

# brakmoor_precompiled_host(host HEADERS...): an object library that only precompiles HEADERS.
function(brakmoor_precompiled_host host)
  cmake_parse_arguments(P "" "" "HEADERS" ${ARGN})
  if(BRAKMOOR_PRECOMPILE)
    add_library(${host} OBJECT ${BRAKMOOR_PRECOMPILED_HOST_SOURCE})
    target_precompile_headers(${host} PRIVATE ${P_HEADERS})
  endif()
endfunction()

# brakmoor_use_precompiled(target host): the units of `target` read the host's precompiled header.
function(brakmoor_use_precompiled target host)
  if(TARGET ${host})
    get_target_property(headers ${host} PRECOMPILE_HEADERS)
    if(headers)
      target_precompile_headers(${target} REUSE_FROM ${host})
    endif()
  endif()
endfunction()
