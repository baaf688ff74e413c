# Shared by ./run and ./test: install what is missing, then configure and build.
# Sourced, not executed; expects BUILD_DIR and BUILD_TARGETS to be set by the caller.

BRAKMOOR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libboost-dev libssl-dev libcurl4-openssl-dev
  nlohmann-json3-dev libsqlite3-dev libicu-dev libpq-dev postgresql
  redis-server libhiredis-dev
  libgtest-dev libbenchmark-dev clang
  vde-switch vde-wirefilter nftables iproute2 python3
  fonts-dejavu-core fonts-dejavu-extra
)

brakmoor_install_missing() {
  brakmoor_install_packages "${BRAKMOOR_PACKAGES[@]}" || exit 1
}

# Installs those of the named packages that are missing (as root), or prints the command that would;
# non-zero when they are still missing.
brakmoor_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq "${missing[@]}" >&2
}

# The path of a built program: top of the build folder, or wherever its CMake folder put it.
brakmoor_program() {
  local name="$1" found
  if [ -x "$BUILD_DIR/$name" ]; then
    echo "$BUILD_DIR/$name"
    return
  fi
  found=$(find "$BUILD_DIR" -type f -name "$name" -perm -u+x -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1)
  if [ -z "$found" ]; then
    echo "$name was not built in $BUILD_DIR" >&2
    exit 1
  fi
  echo "$found"
}

brakmoor_build() {
  local build_type="$1"; shift
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
  cmake --build "$BUILD_DIR" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}
