#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a program
# outside the tree would: the example OpenerDemo.cpp and a program without
# an error handler built with find_package(Korvane) and with pkg-config,
# every installed header compiled on its own, and a version the package
# does not offer refused.
#
#   outside-project.sh BUILD_DIR GENERATOR [CXX_FLAGS]
set -euo pipefail
build=$1
generator=$2
cxxflags=${3-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/install/help-options.sh
source "$here/help-options.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
log=$work/log

step() { printf '== %s\n' "$*"; }
# quietly CMD...: runs CMD with its output in the log, shown only on failure.
quietly() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
  fi
}
# expect_in WHAT TEXT NEEDLE
expect_in() { grep -qF -- "$3" <<<"$2" || fail "$1 lacks \"$3\"; it was:"$'\n'"$2"; }

step "installing into a temporary prefix"
quietly cmake --install "$build" --prefix "$prefix"
examples=$prefix/share/korvane/examples
database=$examples/data/orders.sqlite
[[ -f $database ]] || fail "the installed example has no database ($database)"

step "building against it with find_package(Korvane 1.0)"
quietly cmake -S "$here/outside" -B "$work/app" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$prefix" -DKORVANE_EXAMPLE_DIR="$examples" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$cxxflags"
quietly cmake --build "$work/app" -j 4

# The example reports the missing table through its handler; the other
# program has none, so the string table's message box text must show.
output=$("$work/app/opener-demo" "$database" 2>&1) || fail "opener-demo exited with $?"
expect_in "opener-demo's output" "$output" "tblCustomer  open, 6 records"
expect_in "opener-demo's output" "$output" "tblVendors failed: "
expect_in "opener-demo's output" "$output" "tblVendors   closed"
output=$("$work/app/opener-messages" "$database" 2>&1) || fail "opener-messages exited with $?"
expect_in "opener-messages' output" "$output" "Can't open Table - vendors"
expect_in "opener-messages' output" "$output" "Can't open DataSet - qryMissing"

step "refusing a version it does not offer"
mkdir "$work/v2"
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(V2 LANGUAGES CXX)' \
  'find_package(Korvane 2.0 REQUIRED)' >"$work/v2/CMakeLists.txt"
if cmake -S "$work/v2" -B "$work/v2/build" -DCMAKE_PREFIX_PATH="$prefix" >"$log" 2>&1; then
  fail "find_package(Korvane 2.0) succeeded against version 1"
fi

step "building with pkg-config"
pcdir=$(dirname "$(find "$prefix" -name korvane.pc -print -quit)")
export PKG_CONFIG_PATH=$pcdir
read -ra pcflags <<<"$(pkg-config --cflags --libs korvane)"
read -ra extra <<<"$cxxflags"
quietly c++ "${extra[@]}" -o "$work/demo-pc" "$examples/OpenerDemo.cpp" "${pcflags[@]}"
output=$("$work/demo-pc" "$database" 2>&1) || fail "the pkg-config build exited with $?"
expect_in "the pkg-config build's output" "$output" "tblCustomer  open, 6 records"

step "compiling each installed header on its own"
read -ra cflags <<<"$(pkg-config --cflags korvane)"
headers=$(cd "$prefix/include/korvane" && find . -name '*.h' | sed 's#^\./##' | sort)
[[ $headers == *runtime/VYXKorvane.h* ]] || fail "runtime/VYXKorvane.h is not installed"
for header in $headers; do
  printf '#include "%s"\n' "$header" >"$work/one.cpp"
  c++ "${cflags[@]}" -fsyntax-only -Wall -Wextra -Werror "$work/one.cpp" 2>"$log" ||
    fail "$header does not compile on its own: $(cat "$log")"
done

((failures == 0)) && echo "the installed Korvane builds and runs outside programs"
exit $((failures > 0))
