#!/usr/bin/env bash
# Builds Korvane and runs every test: the plain build, the ASan + UBSan build
# and, when fuzz targets exist, a short run of each libFuzzer target. Any
# failure stops the run with a non-zero exit status.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

JOBS=$(nproc)
INSTALL_DEPS=1
QUICK=0
FUZZ_SECONDS=${KORVANE_FUZZ_SECONDS:-20}

usage() {
  cat <<'USAGE'
Usage: scripts/test.sh [--quick] [--no-deps] [--jobs N] [--help]

Stages, each stopping the run on failure:
  0. no Qt header included outside platform/qt, tests/qt and the designer,
     and every include down the layer table (scripts/check-layers.py)
  1. plain build in build/ (RelWithDebInfo) and ctest
     then the server tests against a PostgreSQL server of their own
     (scripts/with-postgres.sh; they must run, never skip)
     then the dialogs on a real X display: an Xvfb of its own, input
     through XTest (build/tests/qt/korvane_xdisplay_tests)
  2. the 32-bit Windows package module: cross build in build-win32/ (with
     the tools of build/), the check of Korvane.bpl with python3-pefile,
     and the test host under wine (win32/run-test-host.sh; it fails, never
     skips, when wine cannot run)
  3. ASan + UBSan build in build-asan/ and ctest (leak checks on)
  4. fuzz build with clang in build-fuzz/ and a short run of every target
     build-fuzz/fuzz/fuzz_NAME on a copy of fuzz/corpus/NAME
     (only when fuzz/CMakeLists.txt exists)

  --quick     stage 1 (with the server tests) only
  --no-deps   skip the package check (scripts/install-deps.sh)
  --jobs N    build and test with N parallel jobs (default: the number of cores)
  --help      show this help

Environment:
  KORVANE_FUZZ_SECONDS   seconds per fuzz target (default 20)
  CTEST_ARGS             extra ctest arguments, e.g. "-R Opener"
USAGE
}

while (($#)); do
  case "$1" in
    --quick) QUICK=1 ;;
    --no-deps) INSTALL_DEPS=0 ;;
    --jobs)
      [[ $# -ge 2 ]] || {
        usage >&2
        exit 2
      }
      JOBS=$2
      shift
      ;;
    --help | -h)
      usage
      exit 0
      ;;
    *)
      printf 'test: unknown option %s\n\n' "$1" >&2
      usage >&2
      exit 2
      ;;
  esac
  shift
done

if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
  printf '%s: --jobs needs a positive number, not "%s"\n' "test" "$JOBS" >&2
  exit 2
fi
if ! [[ $FUZZ_SECONDS =~ ^[1-9][0-9]*$ ]]; then
  printf 'test: KORVANE_FUZZ_SECONDS needs a positive number of seconds, not "%s"\n' \
    "$FUZZ_SECONDS" >&2
  exit 2
fi

SECONDS=0
STAGE=start
stage() {
  STAGE=$*
  printf '\n==> [%4ds] %s\n' "$SECONDS" "$*"
}
WORK=$(mktemp -d)
on_exit() {
  local status=$?
  # The X display stage's server, when a failure left it running.
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
  if ((status != 0)); then
    printf '\ntest: FAILED (exit status %d) in stage: %s\n' "$status" "$STAGE" >&2
  fi
}
trap on_exit EXIT
run() {
  printf '+ %s\n' "$*"
  "$@"
}

# Tests never open windows: Qt renders off screen unless told otherwise.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
read -r -a ctest_extra <<<"${CTEST_ARGS:-}"

PASSED=0
FAILED=0
# A command that ctest runs under (the server stage sets it).
CTEST_WRAP=()
# Runs ctest in $1 and adds its counts to the totals.
run_ctest() {
  local dir=$1 log status line
  log="$WORK/ctest.log"
  printf '+ (cd %s && ctest --output-on-failure --no-tests=error -j %s %s)\n' "$dir" "$JOBS" \
    "${ctest_extra[*]}"
  set +e
  (cd "$dir" && "${CTEST_WRAP[@]}" ctest --output-on-failure --no-tests=error -j "$JOBS" \
    "${ctest_extra[@]}") \
    2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  # "100% tests passed, 0 tests failed out of 42"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    FAILED=$((FAILED + BASH_REMATCH[1]))
    PASSED=$((PASSED + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  if ((status != 0)); then
    summary
    exit "$status"
  fi
}
summary() { printf '\ntests: %d passed, %d failed\n' "$PASSED" "$FAILED"; }
# Runs one command that is a test of its own and counts it; a failure stops
# the run.
run_check() {
  if run "$@"; then
    PASSED=$((PASSED + 1))
  else
    FAILED=$((FAILED + 1))
    summary
    exit 1
  fi
}

if ((INSTALL_DEPS)); then
  stage "Installing dependencies"
  run "$ROOT/scripts/install-deps.sh"
fi

# Only the Qt backend (platform/qt), the designer's folders and the
# designer's benchmark (it drives the designer's window) may include Qt
# headers; everything else stays buildable and testable without Qt.
stage "Checking that Qt headers stay in platform/qt and the designer"
check_qt_includes() {
  local hits
  hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|qt)' \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.cxx' \
    --exclude-dir=.git --exclude-dir='build*' . |
    grep -vE '^\./((platform/qt|host/designer|designer|tests/qt)/|bench/Designer_bench\.cpp:)' || true)
  if [[ -n $hits ]]; then
    printf 'test: Qt headers included outside platform/qt and the designer:\n%s\n' "$hits" >&2
    return 1
  fi
}
check_qt_includes

# Every include runs down the layer table and, inside a layer, down the list
# of units (platform/core/Units.h); generic units test no system.
stage "Checking the layers of the class library"
run_check /usr/bin/python3 scripts/check-layers.py

stage "Plain build (build/)"
run cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
run ninja -C build -j "$JOBS"
stage "Tests, plain build"
run_ctest build

# --- Server stage -------------------------------------------------------------
# The PostgreSQL engine's tests and `korvane open` on a server: a server of
# their own on loopback, with the example's orders database loaded, stopped
# on every exit. KORVANE_PG_TESTS (set by the script) makes the tests fail,
# never skip, when the server does not answer; a server that cannot start
# fails the stage with its log.
stage "Server tests, plain build (a PostgreSQL server of their own)"
CTEST_WRAP=("$ROOT/scripts/with-postgres.sh" --load "orders=$ROOT/examples/orders.pgsql" --)
ctest_saved=("${ctest_extra[@]}")
ctest_extra=(-R 'Postgres|Server')
run_ctest build
ctest_extra=("${ctest_saved[@]}")
CTEST_WRAP=()
# --- End of the server stage --------------------------------------------------

# --- X display stage ----------------------------------------------------------
# The dialogs on a real X server: an Xvfb of the stage's own (it picks a free
# display and names it on a descriptor once it accepts clients), the Qt
# backend on xcb, and input through XTest from the test program itself. The
# server is stopped by its process id on every exit (on_exit too).
XVFB_PID=
stop_xvfb() {
  if [[ -n $XVFB_PID ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
stage "Dialogs on a real X display (Xvfb, input through XTest)"
if [[ ! -x build/tests/qt/korvane_xdisplay_tests ]]; then
  printf 'test: build/tests/qt/korvane_xdisplay_tests was not built (X11, XTest and XFixes\n' >&2
  printf '      development files are needed: scripts/install-deps.sh)\n' >&2
  exit 1
fi
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/xvfb.display" \
  >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  [[ -s $WORK/xvfb.display ]] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s $WORK/xvfb.display ]]; then
  printf 'test: Xvfb did not start:\n' >&2
  cat "$WORK/xvfb.log" >&2
  exit 1
fi
# Real input on a loaded machine has failed once in a while (a key that
# reached the wrong window); such a run is tried once more, and said so,
# so that the timing fault stays in sight without failing the whole run.
xdisplay_tests=(env DISPLAY=":$(head -n 1 "$WORK/xvfb.display")" QT_QPA_PLATFORM=xcb
  build/tests/qt/korvane_xdisplay_tests)
if run "${xdisplay_tests[@]}"; then
  PASSED=$((PASSED + 1))
else
  printf 'test: the X display tests failed; running them once more\n' >&2
  run_check "${xdisplay_tests[@]}"
fi
stop_xvfb
# --- End of the X display stage -----------------------------------------------

if ((QUICK)); then
  stage "Quick run: sanitizer and fuzz stages skipped"
  summary
  exit 0
fi

# --- Windows stage ------------------------------------------------------------
stage "Windows package module: cross build (build-win32/)"
run cmake -S win32 -B build-win32 -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/Toolchain-i686-w64-mingw32.cmake" \
  -DKORVANE_HOST_TOOLS="$ROOT/build/tools"
run ninja -C build-win32 -j "$JOBS"
stage "Windows package module: the file, read with python3-pefile"
run_check /usr/bin/python3 tests/check_bpl.py build-win32/Korvane.bpl \
  --image build/package/korvane_package.res/Resources.res --elf build/package/Korvane.so
stage "Windows package module: the test host under wine"
run_check win32/run-test-host.sh build-win32
# --- End of the Windows stage -------------------------------------------------

stage "ASan + UBSan build (build-asan/)"
# -O1 with line tables only: about 40 % less build time than -O2 -g on two
# cores, the same findings, and asserts stay on.
run cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF
run ninja -C build-asan -j "$JOBS"
stage "Tests, ASan + UBSan build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-asan

if [[ -f fuzz/CMakeLists.txt ]]; then
  stage "Fuzz build with clang (build-fuzz/)"
  run env CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF
  run ninja -C build-fuzz -j "$JOBS"

  shopt -s nullglob
  targets=()
  for exe in build-fuzz/fuzz/fuzz_*; do
    [[ -f $exe && -x $exe ]] && targets+=("$exe")
  done
  shopt -u nullglob
  if ((${#targets[@]} == 0)); then
    stage "fuzz/CMakeLists.txt exists but built no build-fuzz/fuzz/fuzz_* target"
    summary
    exit 1
  fi

  for exe in "${targets[@]}"; do
    name=$(basename "$exe")
    short=${name#fuzz_}
    # The fuzzer adds what it finds to its corpus directory: give it a copy,
    # so the committed corpus never grows.
    corpus="$WORK/corpus-$short"
    mkdir -p "$corpus"
    if [[ -d fuzz/corpus/$short ]]; then
      cp -R "fuzz/corpus/$short/." "$corpus/"
    fi
    # A crashing input is kept in build-fuzz/artifacts/ to reproduce with
    # `build-fuzz/fuzz/fuzz_NAME FILE`.
    artifacts="build-fuzz/artifacts/$short"
    mkdir -p "$artifacts"
    stage "Fuzzing $name for ${FUZZ_SECONDS}s ($(find "$corpus" -type f | wc -l) corpus files)"
    log="$artifacts/$name.log"
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$exe" -max_total_time="$FUZZ_SECONDS" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
      tail -n 15 "$log"
      PASSED=$((PASSED + 1))
    else
      cat "$log"
      FAILED=$((FAILED + 1))
      printf '\n%s failed; the input that broke it is in %s/\n' "$name" "$artifacts"
      summary
      exit 1
    fi
  done
fi

stage "All stages passed"
summary
