#!/usr/bin/env bash
# The bash completion, sourced in bash as bash-completion would, against a
# table of command lines; and its options per subcommand against --help.
#
#   completion.sh KORVANE_EXE COMPLETION_FILE
set -euo pipefail
exe=$1
completion=$2
# shellcheck source=tests/install/help-options.sh
source "$(dirname "${BASH_SOURCE[0]}")/help-options.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir forms
touch Orders.dfm Legacy.DFM notes.txt aliases.ini forms/Data.dfm

# complete_words LINE: the completion's words for LINE, one a line, sorted.
complete_words() { completion_words "$completion" _korvane "$1"; }

# Each case: the command line, then the expected words separated by blanks.
cases=(
  "korvane |check convert get open package set tables"
  "korvane package |info"
  "korvane c|check convert"
  "korvane --|--help --version"
  "korvane open --|--aliases --busy-timeout --encoding --help --rows --timings --writable"
  "korvane open |Legacy.DFM Orders.dfm forms"
  "korvane open O|Orders.dfm"
  "korvane open forms/|forms/Data.dfm"
  "korvane open --aliases |Legacy.DFM Orders.dfm aliases.ini forms notes.txt"
  "korvane open --rows |"
  "korvane open --busy-timeout |"
  "korvane check Orders.dfm |Legacy.DFM Orders.dfm forms"
  "korvane check --format |json sarif text"
  "korvane check --format json |Legacy.DFM Orders.dfm forms"
  "korvane tables |Legacy.DFM Orders.dfm forms"
  "korvane tables --|--encoding --help --opener --sorted"
  "korvane tables Orders.dfm |add list move remove set"
  "korvane tables --opener VYX1 Orders.dfm move tblItems |down up"
  "korvane tables Orders.dfm --sorted |off on"
  "korvane convert --to |binary text"
  "korvane convert --to b|binary"
  "korvane convert |Legacy.DFM Orders.dfm forms"
  "korvane convert --to text Orders.dfm |Legacy.DFM Orders.dfm aliases.ini forms notes.txt"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=$(tr ' ' '\n' <<<"${case#*|}" | sed '/^$/d' | sort)
  same_lines "completions of '$line'" "$expected" "$(complete_words "$line")"
done

# A name with a blank is one word.
touch "Two Words.dfm"
same_lines "completions of 'korvane open Tw'" "Two Words.dfm" "$(complete_words "korvane open Tw")"

if command -v iconv >/dev/null 2>&1; then
  grep -qx CP1252 <<<"$(complete_words "korvane open --encoding CP125")" ||
    fail "--encoding does not offer CP1252"
fi

# The options offered after each subcommand are the ones its --help lists.
for sub in $(korvane_subcommands "$exe"); do
  same_lines "options of korvane $sub --help and the completion" \
    "$(korvane_help_options "$exe" "$sub")" "$(complete_words "korvane $sub --")"
done
same_lines "subcommands of korvane --help and the completion" \
  "$(korvane_subcommands "$exe" | sort)" "$(complete_words "korvane ")"

((failures == 0)) && echo "completion offers the expected words"
exit $((failures > 0))
