#!/usr/bin/env bash
# Installs everything Korvane needs to build, test, fuzz and benchmark, from
# Debian 12 (bookworm) packages. Safe to run again: when every package is
# already there it only checks and exits.
#
# Works as root (no sudo needed) or as a user with sudo. Never asks anything.
set -euo pipefail

# One package per line; add yours on a line of its own.
PACKAGES=(
  build-essential
  g++
  cmake
  ninja-build
  git
  pkg-config
  ca-certificates
  libgtest-dev
  libgmock-dev
  googletest
  libbenchmark-dev
  libsqlite3-dev
  sqlite3
  libcli11-dev
  nlohmann-json3-dev # JSON and SARIF output of korvane check
  libfmt-dev
  libinih-dev
  qt6-base-dev
  fonts-dejavu-core # a font for Qt without a display, or text renders as boxes
  # The dialogs' tests on a real X display: the virtual server, and the
  # XTest (input) and XFixes (the pointer's cursor) client libraries.
  xvfb
  libx11-dev
  libxtst-dev
  libxfixes-dev
  xdotool # the designer's shortcuts and clipboard typed on that display
  clang
  libclang-rt-14-dev # libFuzzer and the sanitizer runtimes for the fuzz build
  clang-format
  dpkg-dev # dpkg-shlibdeps: the Debian package's dependencies (scripts/package.sh)
  file     # CPack's look at the built files for dpkg-shlibdeps
  man-db   # man: the manual pages, and their check in the tests (groff)
  libpq-dev  # the PostgreSQL engine's client library
  postgresql # the server the server tests start for themselves (scripts/with-postgres.sh)
  time       # /usr/bin/time: the peak memory of whole runs in the conversion benchmark
  locales    # the sources of the comma-decimal locale that the tests compile (localedef)
  # The 32-bit Windows package module (win32/): the cross compiler, wine to
  # load it with a real Windows loader, and an independent reader of the file.
  g++-mingw-w64-i686
  wine
  wine32:i386 # needs the i386 architecture, which the script adds
  python3-pefile
)

say() { printf '[install-deps] %s\n' "$*"; }

usage() {
  cat <<'USAGE'
Usage: scripts/install-deps.sh [--list] [--help]

Installs the Debian packages that Korvane needs (compiler, CMake, Ninja, git,
GoogleTest, Google Benchmark, SQLite, CLI11, nlohmann-json, fmt, inih, Qt 6,
Xvfb with the XTest and XFixes libraries for the dialogs' X display tests,
clang with libFuzzer, clang-format, dpkg-dev, file and man-db for the Debian
package and manual pages, and libpq-dev with the postgresql server for the
server engine and its tests, and the 32-bit Windows cross compiler with
wine and python3-pefile for the Windows package module; the i386
architecture is added for wine32). Only missing packages are installed;
apt-get update runs only when something has to be installed.

  --list   print the package list and exit
  --help   show this help
USAGE
}

case "${1:-}" in
  --help | -h)
    usage
    exit 0
    ;;
  --list)
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
    ;;
  "") ;;
  *)
    usage >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  say "this script needs a Debian system with dpkg and apt-get" >&2
  exit 1
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "installed" ]]; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  say "all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    say "not root and sudo is not installed; run this script as root" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q)

# A package index that is missing or a day old is refreshed before the
# install; a fresh one is refreshed only if the install cannot find a package.
lists_are_stale() {
  local newest
  newest=$(find /var/lib/apt/lists -maxdepth 1 -name '*_Packages*' -mmin -1440 -print -quit \
    2>/dev/null || true)
  [[ -z "$newest" ]]
}

say "missing: ${missing[*]}"
# wine32 is an i386 package: a machine without that architecture gets it,
# and the package index must then be read again for it.
needs_update=0
if ! { dpkg --print-architecture; dpkg --print-foreign-architectures; } | grep -qx i386; then
  say "dpkg --add-architecture i386"
  "${SUDO[@]}" dpkg --add-architecture i386
  needs_update=1
fi
if ((needs_update)) || lists_are_stale; then
  say "apt-get update"
  "${APT[@]}" update
fi
say "apt-get install ${missing[*]}"
if ! "${APT[@]}" install --no-install-recommends "${missing[@]}"; then
  say "install failed; refreshing the package index and trying once more"
  "${APT[@]}" update
  "${APT[@]}" install --no-install-recommends "${missing[@]}"
fi
say "done"
