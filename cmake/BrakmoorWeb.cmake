# The browser build: the same sources compiled by emscripten (emcmake cmake ...; ./run web does it).
# SDL2, SDL2_ttf, SDL2_image and what they need come from BRAKMOOR_WEB_PREFIX, built once from Debian's
# source packages by tools/web/deps.sh; nlohmann/json's headers are copied there too, since the host's
# /usr/include cannot be searched by a cross compiler.

set(BRAKMOOR_WEB_PREFIX "" CACHE PATH "Where tools/web/deps.sh installed the browser build's libraries")
if(NOT BRAKMOOR_WEB_PREFIX OR NOT EXISTS "${BRAKMOOR_WEB_PREFIX}/lib/pkgconfig/sdl2.pc")
  message(FATAL_ERROR "BRAKMOOR_WEB_PREFIX must name the libraries tools/web/deps.sh built (./run web does)")
endif()
list(APPEND CMAKE_PREFIX_PATH "${BRAKMOOR_WEB_PREFIX}")
list(APPEND CMAKE_FIND_ROOT_PATH "${BRAKMOOR_WEB_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${BRAKMOOR_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Static libraries: each one's own dependencies (FreeType under SDL2_ttf, libpng under SDL2_image) too.
set(PKG_CONFIG_ARGN --static)

# The tests, benchmarks, tools and server stay the desktop's.
set(BRAKMOOR_TESTS OFF CACHE BOOL "" FORCE)
set(BRAKMOOR_BENCH OFF CACHE BOOL "" FORCE)

# The code reports parse failures by exception in places; the emscripten cache holds only the C++
# libraries built for JavaScript-based exceptions.
add_compile_options(-fexceptions)
# Emscripten defines `unix` as a macro, as old compilers did; the code uses the word as a name.
add_compile_options(-Uunix)
# Clang's views that GCC, which builds the desktop, does not share: a constant captured by a lambda
# (GCC wants it captured), GCC's own warning names, and the coroutine names tools/web/compat maps.
add_compile_options(-Wno-unused-lambda-capture -Wno-unknown-warning-option -Wno-deprecated-experimental-coroutine)
# What emscripten's older libc++ lacks of C++20 (tools/web/compat).
# A compile option, not an include folder: the layer checks allow only the libraries' own header roots.
add_compile_options("SHELL:-isystem ${CMAKE_SOURCE_DIR}/tools/web/compat"
                    "SHELL:-include ${CMAKE_SOURCE_DIR}/tools/web/compat/web_compat.h")
add_link_options(-fexceptions)

# brakmoor_web_page(target): links `target` as the page's module with the assets and fonts packed in.
function(brakmoor_web_page target)
  set(web "${CMAKE_SOURCE_DIR}/tools/web")
  set(fonts /usr/share/fonts/truetype/dejavu)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB -sTOTAL_STACK=1MB -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sMIN_WEBGL_VERSION=2 -sENVIRONMENT=web -sEXIT_RUNTIME=0
    # SDL's audio calls these from its JavaScript; emscripten adds them only for its own SDL port. (A
    # file: the names begin with '$', which a shell would expand.)
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web}/library_functions.json"
    "SHELL:--pre-js ${web}/storage.js"
    # Of the intro only the poster (23 KB), which the intro shows in place of the clips: the browser
    # build decodes no video, and the clips would be most of the assets' bytes.
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/Video/IntroPoster.png@/assets/Video/IntroPoster.png"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/Sfx@/assets/Sfx"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/Documents@/assets/Documents"
    "SHELL:--preload-file ${fonts}/DejaVuSansCondensed.ttf@${fonts}/DejaVuSansCondensed.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSansCondensed-Bold.ttf@${fonts}/DejaVuSansCondensed-Bold.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSansCondensed-Oblique.ttf@${fonts}/DejaVuSansCondensed-Oblique.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSansCondensed-BoldOblique.ttf@${fonts}/DejaVuSansCondensed-BoldOblique.ttf")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${web}/storage.js")
  # The page itself, beside the module, and the page Google sign-in's popup returns to.
  configure_file("${web}/index.html" "${CMAKE_BINARY_DIR}/index.html" COPYONLY)
  configure_file("${web}/google-redirect.html" "${CMAKE_BINARY_DIR}/google-redirect.html" COPYONLY)
endfunction()
