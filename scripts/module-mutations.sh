#!/usr/bin/env bash
# The package loader against damaged modules, every position: each byte of
# the program headers and of the dynamic section of a copy of a test
# package set to each of a few values, and the file cut at its resources.
# Every try must end in a refusal or a load; a crash or hang of the host
# fails it. ctest runs a sample of the same tries.
#
# Usage: scripts/module-mutations.sh [BUILD_DIR]   (default: build)
# Prints the number of tries and the reasons of the refusals, most common
# first.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build}
case "${1:-}" in
  -h | --help)
    sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
TESTS=$BUILD/tests/korvane_tests
if [[ ! -x $TESTS ]]; then
  printf 'module-mutations: no %s; build first (ninja -C %s)\n' "$TESTS" "$BUILD" >&2
  exit 2
fi
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
status=0
KORVANE_MODULE_MUTATIONS=all "$TESTS" \
  --gtest_filter='PackageProbe.ADamagedModuleIsRefusedOrLoadsAndNeverTakesTheHostDown' >"$LOG" 2>&1 ||
  status=$?
grep -aE '^[0-9]+ tries' "$LOG" || true
# "byte N set to 0xV: Package FILE: reason" -> the reason, numbers folded.
grep -aE '^(byte|cut)' "$LOG" | sed -E 's/^[^:]*: Package [^ :]*( is refused)?: //; s/[0-9]+/N/g' |
  sort | uniq -c | sort -rn
if ((status != 0)); then
  tail -n 20 "$LOG" >&2
  printf 'module-mutations: FAILED (exit status %d)\n' "$status" >&2
fi
exit "$status"
