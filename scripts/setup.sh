#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Korvane and runs the main job:
#   1. installs the Debian packages (scripts/install-deps.sh),
#   2. configures and builds in build/ (Ninja, RelWithDebInfo),
#   3. builds the example database (examples/build.sh, or each
#      examples/NAME.sql into examples/data/NAME.sqlite when there is no
#      build.sh),
#   4. runs `korvane open` on the example form files with the example aliases,
#      on the embedded SQLite engine and the headless user interface.
# Steps 3 and 4 run when their pieces are in the tree.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

BUILD_DIR=build
JOBS=$(nproc)
INSTALL_DEPS=1

usage() {
  cat <<'USAGE'
Usage: scripts/setup.sh [--no-deps] [--jobs N] [--help]

Installs the dependencies, builds Korvane in build/ and runs the example:
  build/host/korvane open --aliases examples/aliases.ini examples/*.dfm

  --no-deps   skip the package check (scripts/install-deps.sh)
  --jobs N    build with N parallel jobs (default: the number of cores)
  --help      show this help
USAGE
}

while (($#)); do
  case "$1" in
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
      printf 'setup: unknown option %s\n\n' "$1" >&2
      usage >&2
      exit 2
      ;;
  esac
  shift
done

if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
  printf '%s: --jobs needs a positive number, not "%s"\n' "setup" "$JOBS" >&2
  exit 2
fi

stage() { printf '\n==> %s\n' "$*"; }
run() {
  printf '+ %s\n' "$*"
  "$@"
}

if ((INSTALL_DEPS)); then
  stage "Installing dependencies"
  run "$ROOT/scripts/install-deps.sh"
fi

stage "Configuring $BUILD_DIR/ (Ninja, RelWithDebInfo)"
run cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

stage "Building with $JOBS jobs"
run ninja -C "$BUILD_DIR" -j "$JOBS"

# The example database is generated, never committed.
shopt -s nullglob
sql_scripts=(examples/*.sql)
forms=(examples/*.dfm)
shopt -u nullglob

if [[ -f examples/build.sh ]]; then
  stage "Building the example database (examples/build.sh)"
  run env KORVANE_BUILD_DIR="$ROOT/$BUILD_DIR" bash examples/build.sh
elif ((${#sql_scripts[@]})); then
  stage "Building the example database"
  mkdir -p examples/data
  for sql in "${sql_scripts[@]}"; do
    name=$(basename "$sql" .sql)
    db=examples/data/$name.sqlite
    # Build beside the target and move into place, so a failed script never
    # leaves a half-filled database behind.
    tmp="$db.tmp.$$"
    rm -f "$tmp"
    printf '+ sqlite3 -bail %s < %s\n' "$db" "$sql"
    if ! sqlite3 -bail "$tmp" <"$sql"; then
      rm -f "$tmp"
      printf 'setup: %s failed; %s left as it was\n' "$sql" "$db" >&2
      exit 1
    fi
    mv -f "$tmp" "$db"
  done
fi

KORVANE="$BUILD_DIR/host/korvane"
if [[ -x "$KORVANE" ]] && ((${#forms[@]})); then
  args=(open)
  [[ -f examples/aliases.ini ]] && args+=(--aliases examples/aliases.ini)
  stage "Running the example: $KORVANE ${args[*]} ${forms[*]}"
  set +e
  "$KORVANE" "${args[@]}" "${forms[@]}"
  status=$?
  set -e
  case $status in
    0) stage "Done: every data set opened" ;;
    # The example lists a data set that fails on purpose, to show the report.
    1) stage "Done: the example ran; the failures above are the example's error report" ;;
    *)
      printf '\nsetup: korvane open failed with exit status %d\n' "$status" >&2
      exit "$status"
      ;;
  esac
elif [[ ! -x "$KORVANE" ]]; then
  stage "Built; $KORVANE is not in this tree yet, so there is no example to run"
else
  stage "Built; there are no example form files (examples/*.dfm) yet"
fi
