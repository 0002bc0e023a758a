#!/usr/bin/env bash
# The Debian packages made by CPack from the build: their files and control
# data, and, as root on a machine with apt-get where korvane is not
# installed yet, installing korvane_*.deb from a clean folder, using the
# installed korvane on the installed example, and removing it again so the
# machine is left as it was. KORVANE_TEST_NO_SYSTEM_INSTALL=1 skips that.
#
#   debian-package.sh BUILD_DIR VERSION HAS_PACKAGE_MODULE HAS_DESIGNER   (1 or 0)
set -euo pipefail
build=$1
version=$2
has_module=${3-0}
has_designer=${4-0}
# shellcheck source=tests/install/help-options.sh
source "$(dirname "${BASH_SOURCE[0]}")/help-options.sh"

work=$(mktemp -d)
chmod 755 "$work" # apt reads the package as its own user
installed=0
# shellcheck disable=SC2317 # it runs from the trap
cleanup() {
  if ((installed)); then
    env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q korvane >/dev/null 2>&1 ||
      echo "FAIL: could not remove the korvane package again" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
step() { printf '== %s\n' "$*"; }

step "cpack -G DEB"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/korvane_${version}_$arch.deb
dev=$work/out/korvane-dev_${version}_$arch.deb
for f in "$deb" "$dev"; do
  [[ -f $f ]] || {
    echo "FAIL: cpack made no $(basename "$f"); it made: $(ls "$work/out")" >&2
    exit 1
  }
done

step "their files"
# has_files DEB CONTENTS PATH...: every PATH (as dpkg-deb -c shows it) is in CONTENTS.
has_files() {
  local name=$1 contents=$2 path
  shift 2
  for path in "$@"; do
    grep -qE " \./${path#/}( |$)" <<<"$contents" || fail "$name lacks $path"
  done
}
runtime=$(dpkg-deb -c "$deb")
has_files korvane "$runtime" /usr/bin/korvane /usr/share/man/man1/korvane.1 \
  /usr/share/man/man5/korvane-aliases.5 /usr/share/bash-completion/completions/korvane \
  /usr/share/korvane/examples/Orders.dfm /usr/share/korvane/examples/aliases.ini \
  /usr/share/korvane/examples/OpenerDemo.cpp /usr/share/korvane/examples/data/orders.sqlite \
  /usr/share/doc/korvane/LICENSE /usr/share/doc/korvane/README.md \
  /usr/libexec/korvane/korvane-package-probe
grep -qE '\./usr/(include|lib/.*\.a)' <<<"$runtime" && fail "korvane holds development files"
if ((has_module)); then
  grep -qE ' \./usr/lib/([^/]*/)?korvane/packages/[^/]+\.so( |$)' <<<"$runtime" ||
    fail "korvane lacks the package module in LIBDIR/korvane/packages/"
fi
((has_designer)) && has_files korvane "$runtime" /usr/bin/korvane-designer \
  /usr/share/man/man1/korvane-designer.1 /usr/share/bash-completion/completions/korvane-designer
devel=$(dpkg-deb -c "$dev")
has_files korvane-dev "$devel" /usr/include/korvane/runtime/VYXKorvane.h \
  /usr/include/korvane/platform/core/Classes.h /usr/include/korvane/platform/data/DBTables.h
for file in libkorvane_runtime.a libkorvane_core.a libkorvane_data.a libkorvane_sqlite.a \
  libkorvane_controls.a libkorvane_designtime.a libkorvane_strings.a \
  cmake/Korvane/KorvaneConfig.cmake cmake/Korvane/KorvaneConfigVersion.cmake pkgconfig/korvane.pc; do
  grep -qE " \./usr/lib/([^/]*/)?${file//./\\.}( |$)" <<<"$devel" || fail "korvane-dev lacks $file"
done

step "their control data"
field() { dpkg-deb -f "$1" "$2"; }
[[ $(field "$deb" Package) == korvane ]] || fail "the package is not named korvane"
[[ $(field "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(field "$deb" Depends)
for lib in libc6 libstdc++6 libsqlite3-0 libfmt libinih; do
  [[ $depends == *"$lib"* ]] || fail "korvane does not depend on $lib (Depends: $depends)"
done
[[ $(field "$dev" Depends) == *libsqlite3-dev* ]] || fail "korvane-dev does not depend on libsqlite3-dev"
dpkg -I "$deb" >/dev/null || fail "dpkg -I cannot read $deb"

# Installing on this machine: only as root, with apt, and when it changes
# nothing that was there before.
reason=""
if [[ ${KORVANE_TEST_NO_SYSTEM_INSTALL-} == 1 ]]; then
  reason="KORVANE_TEST_NO_SYSTEM_INSTALL=1"
elif [[ $(id -u) -ne 0 ]]; then
  reason="not root"
elif ! command -v apt-get >/dev/null 2>&1; then
  reason="no apt-get"
elif [[ $(dpkg-query -W -f='${db:Status-Status}' korvane 2>/dev/null || true) == installed ]]; then
  reason="korvane is already installed here"
elif [[ -e /usr/bin/korvane ]]; then
  reason="/usr/bin/korvane exists"
fi
if [[ -n $reason ]]; then
  echo "== not installing the package on this machine: $reason"
else
  step "apt-get install ./$(basename "$deb") in a clean folder"
  mkdir "$work/clean" && cp "$deb" "$work/clean/" && chmod -R a+rX "$work/clean"
  cd "$work/clean"
  installed=1
  if ! env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    ./korvane_*.deb >"$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
  fi
  cd / # nothing of the build or the source tree is at hand
  [[ $(command -v korvane) == /usr/bin/korvane ]] || fail "korvane is not /usr/bin/korvane on the PATH"
  [[ $(korvane --version) == "korvane $version" ]] || fail "korvane --version says $(korvane --version)"
  status=0
  output=$(korvane open --aliases /usr/share/korvane/examples/aliases.ini \
    /usr/share/korvane/examples/Orders.dfm 2>&1) || status=$?
  ((status == 1)) || fail "korvane open on the example exited with $status, not 1"
  [[ $output == *"6 data sets: 5 open, 1 failed"* ]] || fail "korvane open printed: $output"
  [[ $output == *"Error: Can't open Table - vendors"* ]] || fail "korvane open printed: $output"
  if ((has_module)); then
    # The installed korvane probes the installed package with the installed probe.
    korvane package info Korvane >"$work/log" 2>&1 ||
      fail "korvane package info Korvane failed: $(cat "$work/log")"
  fi
  if command -v man >/dev/null 2>&1 && [[ -f /usr/share/man/man1/korvane.1 ]]; then
    [[ $(man -w korvane) == /usr/share/man/man1/korvane.1* ]] || fail "man -w korvane: $(man -w korvane)"
    man korvane 2>/dev/null | grep -q "korvane open" || fail "man korvane does not show the page"
  fi
  bash -c 'source /usr/share/bash-completion/completions/korvane && complete -p korvane' \
    >/dev/null || fail "the installed completion does not load"
  if ((has_designer)); then
    # The installed designer finds the installed package and renders off screen.
    korvane-designer --screenshot "$work/designer.png" /usr/share/korvane/examples/Orders.dfm \
      >"$work/log" 2>&1 || fail "korvane-designer --screenshot failed: $(cat "$work/log")"
    [[ -s $work/designer.png ]] || fail "korvane-designer --screenshot wrote no picture"
  fi

  step "apt-get remove korvane"
  env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q korvane >"$work/log" 2>&1 ||
    fail "apt-get remove korvane failed: $(cat "$work/log")"
  installed=0
  [[ ! -e /usr/bin/korvane ]] || fail "/usr/bin/korvane is still there after the removal"
fi

((failures == 0)) && echo "the Debian packages hold what they should"
exit $((failures > 0))
