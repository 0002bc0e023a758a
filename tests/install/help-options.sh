# shellcheck shell=bash
# Sourced by the tests that keep the manual and the completion in step with
# the program: what `korvane [SUBCOMMAND] --help` lists.

# korvane_subcommands EXE: the subcommands, one a line, in help order.
korvane_subcommands() {
  "$1" --help | awk '/^Subcommands:/ { f = 1; next } /^[^ ]/ { f = 0 } f && NF { print $1 }'
}

# korvane_help_options EXE [SUBCOMMAND]: the long options, one a line, sorted.
korvane_help_options() {
  local exe=$1
  shift
  "$exe" "$@" --help |
    awk '/^Options:/ { f = 1; next } /^[^ ]/ { f = 0 } f' |
    grep -oE -- '^ +(-[[:alnum:]],)?--[[:alnum:]][[:alnum:]-]*' |
    grep -oE -- '--[[:alnum:]-]+' | sort
}

# fail MESSAGE...: reports a failure and counts it in $failures.
failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# same_lines WHAT EXPECTED ACTUAL: fails with a diff when the lists differ.
same_lines() {
  if [[ "$2" != "$3" ]]; then
    fail "$1 differ:"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' >&2
  fi
}
