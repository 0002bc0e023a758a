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

# completion_words FILE FUNCTION LINE: the words that the completion FILE's
# FUNCTION offers for LINE (the cursor at its end), one a line, sorted.
completion_words() {
  bash -c '
    source "$1"
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$3
    COMP_POINT=${#3}
    "$2" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$1" "$2" "$3" | sed '/^$/d' | sort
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
