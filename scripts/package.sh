#!/usr/bin/env bash
# Builds the Debian packages of Korvane:
#   1. configures build/ for the /usr prefix (keeping its generator; Ninja
#      for a new build directory) and builds everything,
#   2. runs `cpack -G DEB`, which writes build/korvane_VERSION_ARCH.deb (the
#      command, package module, example, manual pages, completion) and
#      build/korvane-dev_VERSION_ARCH.deb (headers, static libraries, the
#      CMake package and korvane.pc), their dependencies taken from the
#      built files by dpkg-shlibdeps.
# Install with: sudo apt-get install ./build/korvane_*.deb
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

BUILD_DIR=build
JOBS=$(nproc)

usage() {
  cat <<'USAGE'
Usage: scripts/package.sh [--build-dir DIR] [--jobs N] [--help]

Builds Korvane for the /usr prefix and makes its Debian packages with CPack:
DIR/korvane_VERSION_ARCH.deb and DIR/korvane-dev_VERSION_ARCH.deb.
Install the first with:  sudo apt-get install ./build/korvane_*.deb

  --build-dir DIR  the build directory (default: build)
  --jobs N         build with N parallel jobs (default: the number of cores)
  --help           show this help
USAGE
}

while (($#)); do
  case "$1" in
    --build-dir | --jobs)
      [[ $# -ge 2 ]] || {
        usage >&2
        exit 2
      }
      [[ $1 == --jobs ]] && JOBS=$2 || BUILD_DIR=$2
      shift
      ;;
    --help | -h)
      usage
      exit 0
      ;;
    *)
      printf 'package: unknown option %s\n\n' "$1" >&2
      usage >&2
      exit 2
      ;;
  esac
  shift
done

if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
  printf 'package: --jobs needs a positive number, not "%s"\n' "$JOBS" >&2
  exit 2
fi
for tool in cmake cpack dpkg-shlibdeps dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || {
    printf 'package: %s is missing; run scripts/install-deps.sh\n' "$tool" >&2
    exit 1
  }
done

stage() { printf '\n==> %s\n' "$*"; }
run() {
  printf '+ %s\n' "$*"
  "$@"
}

generator=()
[[ -f $BUILD_DIR/CMakeCache.txt ]] || generator=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
stage "Configuring $BUILD_DIR/ for the /usr prefix"
run cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_INSTALL_PREFIX=/usr

stage "Building with $JOBS jobs"
run cmake --build "$BUILD_DIR" -j "$JOBS"

stage "Making the Debian packages"
# Packages of an earlier version would match the install command's pattern.
rm -f "$BUILD_DIR"/korvane_*.deb "$BUILD_DIR"/korvane-dev_*.deb
(cd "$BUILD_DIR" && run cpack -G DEB)

shopt -s nullglob
packages=("$BUILD_DIR"/korvane_*.deb "$BUILD_DIR"/korvane-dev_*.deb)
if ((${#packages[@]} != 2)); then
  printf 'package: cpack did not make both packages in %s/\n' "$BUILD_DIR" >&2
  exit 1
fi
for deb in "${packages[@]}"; do
  printf '%s: %s\n' "$deb" "$(dpkg-deb -f "$deb" Depends)"
done
stage "Done. Install with: sudo apt-get install ./$BUILD_DIR/korvane_*.deb"
