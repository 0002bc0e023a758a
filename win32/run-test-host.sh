#!/usr/bin/env bash
# Runs the test host of the Windows package module under wine:
#
#   win32/run-test-host.sh BUILD-DIR
#
# BUILD-DIR holds Korvane.bpl and KorvaneTestHost.exe (build-win32/). The
# wine prefix is BUILD-DIR/wineprefix, created on the first run, with wine's
# null display driver so that message boxes work without a display; no
# display is used. When wine cannot start (no wine, no i386 packages) the
# run says so and FAILS: the test never passes without having run.
set -euo pipefail

dir=${1:?usage: run-test-host.sh BUILD-DIR}
dir=$(cd "$dir" && pwd)
say() { printf '[win32-test] %s\n' "$*"; }
fail() {
  say "FAILED: $*" >&2
  exit 1
}

for f in Korvane.bpl KorvaneTestHost.exe; do
  [[ -f $dir/$f ]] || fail "$dir/$f is missing; build it first"
done
command -v wine >/dev/null 2>&1 ||
  fail "wine is not installed (scripts/install-deps.sh installs wine and wine32:i386)"

export WINEPREFIX=$dir/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win32
unset DISPLAY WAYLAND_DISPLAY
log=$dir/wine.log

# A prefix of its own, made once; the null driver must be set before the
# first program that opens a window, and the prefix's server stopped so
# that the setting is read.
if [[ ! -f $WINEPREFIX/.korvane-ready ]]; then
  say "creating the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  if ! timeout 300 wineboot --init >"$log" 2>&1; then
    cat "$log" >&2
    fail "wine cannot start here (is wine32:i386 installed? see $log)"
  fi
  timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 ||
    fail "cannot set wine's display driver (see $log)"
  wineserver -w
  touch "$WINEPREFIX/.korvane-ready"
fi

module=$(winepath -w "$dir/Korvane.bpl" 2>>"$log") ||
  fail "winepath cannot name $dir/Korvane.bpl (see $log)"
say "wine KorvaneTestHost.exe $module"
out=$dir/test-host.out
set +e
# The host's C library writes CR LF line ends.
timeout 300 wine "$dir/KorvaneTestHost.exe" "$module" 2>>"$log" | tr -d '\r' | tee "$out"
status=${PIPESTATUS[0]}
set -e
wineserver -w
if ((status == 124)); then
  fail "the test host did not finish within 300 s"
elif ((status != 0)); then
  fail "the test host exited with status $status (stderr of wine in $log)"
fi
# A wine that exits 0 without running the program must not pass: the host's
# last line says that every check ran.
grep -qx 'PASSED: 0 check(s) failed' "$out" ||
  fail "the test host did not report its checks (output in $out, wine's in $log)"
say "passed"
