# Shared by ./run web and ./test: installs the browser build's tools and builds its libraries once.
# Sourced after tools/setup.sh, not executed.
#
# Debian's emscripten has a frozen cache, so its ports (SDL2 and the rest) cannot be fetched: the
# libraries the game draws and loads with are built here from Debian's own source packages, once per
# emscripten version, into a cache outside the work tree that every later build reuses.

BRAKMOOR_WEB_PACKAGES=(emscripten chromium chromium-driver dpkg-dev nlohmann-json3-dev fonts-dejavu-extra ninja-build cmake)
# Source packages in the order they depend on each other.
BRAKMOOR_WEB_SOURCES=(zlib libpng1.6 freetype libsdl2 libsdl2-ttf libsdl2-image)
# The libraries' build recipe, written into the cache's `done`: raised whenever the options below change,
# so a cache built by an older recipe is built again (in place, from the sources already fetched).
BRAKMOOR_WEB_RECIPE=2

brakmoor_web_cache() {
  local version
  version=$(cat /usr/share/emscripten/emscripten-version.txt 2>/dev/null | tr -d '"' || echo unknown)
  echo "${BRAKMOOR_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brakmoor-web/$version}"
}

# True when the tools and the built libraries are all there: the tests build the game only then.
brakmoor_web_ready() {
  command -v emcmake >/dev/null && brakmoor_web_cache_current
}

brakmoor_web_cache_current() {
  [ "$(cat "$(brakmoor_web_cache)/done" 2>/dev/null)" = "$BRAKMOOR_WEB_RECIPE" ]
}

brakmoor_web_install_missing() {
  brakmoor_install_packages "${BRAKMOOR_WEB_PACKAGES[@]}"
}

# apt-get source needs deb-src entries: the same archives as the binary ones.
brakmoor_web_enable_sources() {
  local list=/etc/apt/sources.list.d/brakmoor-deb-src.sources
  grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "apt-get source needs deb-src entries in /etc/apt/sources.list.d (as root)" >&2
    return 1
  fi
  sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types:.*/Types: deb-src/' >"$list"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
}

# Configures, builds and installs one unpacked source tree into the cache's prefix.
brakmoor_web_build_one() {
  local name="$1" src="$2" prefix="$3"; shift 3
  local build="$src/build-web"
  echo "building $name for the browser" >&2
  emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j "${BRAKMOOR_WEB_JOBS:-4}" >>"$build.log" 2>&1 &&
    cmake --install "$build" >>"$build.log" 2>&1 || {
    echo "building $name for the browser failed; see $build.log" >&2
    return 1
  }
}

# Debian's zlib source leaves out the Windows files its CMake list names: its own configure script builds it.
brakmoor_web_build_zlib() {
  local src="$1" prefix="$2"
  echo "building zlib for the browser" >&2
  (cd "$src" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j "${BRAKMOOR_WEB_JOBS:-4}" libz.a &&
    emmake make install) >"$src/build-web.log" 2>&1 || {
    echo "building zlib for the browser failed; see $src/build-web.log" >&2
    return 1
  }
}

brakmoor_web_pc() {
  local prefix="$1" name="$2" version="$3" requires="$4"
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
Name: $name
Description: $name built for the browser
Version: $version
Requires: $requires
Libs: -L\${prefix}/lib -l$name
Cflags: -I\${prefix}/include/SDL2
PC
}

brakmoor_web_build_dependencies() {
  local cache prefix src pkg dir
  cache=$(brakmoor_web_cache)
  brakmoor_web_cache_current && return 0
  brakmoor_web_enable_sources || return 1
  prefix="$cache/prefix"
  src="$cache/src"
  mkdir -p "$prefix" "$src"
  dir() { find "$src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -n 1; }
  for pkg in "${BRAKMOOR_WEB_SOURCES[@]}"; do
    [ -n "$(dir "$pkg")" ] || (cd "$src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
      echo "apt-get source $pkg failed" >&2
      return 1
    }
  done
  local sdl=(-DSDL2_DIR="$prefix/lib/cmake/SDL2")
  brakmoor_web_build_zlib "$(dir zlib)" "$prefix" || return 1
  brakmoor_web_build_one libpng "$(dir libpng1.6)" "$prefix" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" || return 1
  brakmoor_web_build_one freetype "$(dir freetype)" "$prefix" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DZLIB_ROOT="$prefix" || return 1
  brakmoor_web_build_one SDL2 "$(dir libsdl2)" "$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_TESTS=OFF || return 1
  brakmoor_web_build_one SDL2_ttf "$(dir libsdl2-ttf)" "$prefix" "${sdl[@]}" -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DFREETYPE_DIR="$prefix" || return 1
  # Its image libraries linked in: by default it would open them at run time, which a page cannot.
  brakmoor_web_build_one SDL2_image "$(dir libsdl2-image)" "$prefix" "${sdl[@]}" -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_PNG_SHARED=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DZLIB_ROOT="$prefix" \
    -DPNG_ROOT="$prefix" || return 1
  # Their static builds install no pkg-config file, which the game's CMake reads as on a desktop.
  brakmoor_web_pc "$prefix" SDL2_ttf 2.20.1 "sdl2 freetype2" || return 1
  brakmoor_web_pc "$prefix" SDL2_image 2.6.3 "sdl2 libpng" || return 1
  # Header-only, and the cross compiler may not search the host's /usr/include: a copy with its CMake
  # package, whose paths are relative to where it lies.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/" &&
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/" || return 1
  echo "$BRAKMOOR_WEB_RECIPE" >"$cache/done"
}

# Builds the game for the browser into `build` (configured once; later builds are incremental).
brakmoor_web_build() {
  local build="$1" prefix
  prefix="$(brakmoor_web_cache)/prefix"
  # The optimiser emscripten runs over its JavaScript needs acorn, which Debian keeps in Node's path.
  export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
  if [ ! -f "$build/build.ninja" ]; then
    emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKMOOR_WEB_PREFIX="$prefix" \
      >/dev/null || return 1
  fi
  cmake --build "$build" --target brakmoor ${BRAKMOOR_WEB_JOBS:+-j "$BRAKMOOR_WEB_JOBS"} || return 1
}

# The files a web server needs: the page, the script, the module, the packed assets and the page Google
# sign-in returns to.
BRAKMOOR_WEB_FILES=(index.html brakmoor.js brakmoor.wasm brakmoor.data google-redirect.html)

# With a gzip copy of each beside it, which the game server (and most others) send to browsers that
# take gzip: less than half the bytes.
brakmoor_web_copy() {
  local build="$1" out="$2" file
  mkdir -p "$out" || return 1
  for file in "${BRAKMOOR_WEB_FILES[@]}"; do
    cp "$build/$file" "$out/" && gzip -9 -k -f "$out/$file" || return 1
  done
}

# Everything ./run web and ./test --web need, from the packages to the built page.
brakmoor_web_prepare() {
  local build="$1"
  brakmoor_web_install_missing && brakmoor_web_build_dependencies && brakmoor_web_build "$build"
}
