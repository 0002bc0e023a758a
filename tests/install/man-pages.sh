#!/usr/bin/env bash
# The manual pages against the program: every subcommand has a section in
# korvane(1) whose option entries are exactly the options its --help lists,
# the general options match `korvane --help`, and both pages format without
# warnings.
#
#   man-pages.sh KORVANE_EXE MAN_DIR   (MAN_DIR holds korvane.1, korvane-aliases.5)
set -euo pipefail
exe=$1
mandir=$2
# shellcheck source=tests/install/help-options.sh
source "$(dirname "${BASH_SOURCE[0]}")/help-options.sh"
page=$mandir/korvane.1

# man_options SECTION-START: the options of the .TP entries from the line
# starting with SECTION-START up to the next .SS or .SH, sorted; --help is
# listed once, in OPTIONS, for all subcommands.
man_options() {
  awk -v start="$1" '
    index($0, start) == 1 { f = 1; next }
    /^\.S[SH]/ { f = 0 }
    f && prev == ".TP" { print }
    { prev = $0 }' "$page" |
    sed 's/\\-/-/g' | grep -oE -- '--[[:alnum:]][[:alnum:]-]*' | sort -u
}

subcommands=$(korvane_subcommands "$exe")
[[ -n $subcommands ]] || fail "korvane --help lists no subcommands"
man_subcommands=$(sed -n 's/^\.SS "korvane \([a-z-]*\) .*/\1/p' "$page")
same_lines "subcommands of korvane --help and the sections of korvane(1)" \
  "$subcommands" "$man_subcommands"

same_lines "general options of korvane --help and korvane(1)" \
  "$(korvane_help_options "$exe")" "$(man_options '.SH OPTIONS')"

for sub in $subcommands; do
  same_lines "options of korvane $sub --help and korvane(1)" \
    "$(korvane_help_options "$exe" "$sub" | grep -vx -- --help)" \
    "$(man_options ".SS \"korvane $sub ")"
done

for file in "$mandir"/korvane.1 "$mandir"/korvane-aliases.5; do
  warnings=$(groff -man -ww -z "$file" 2>&1 || true)
  [[ -z $warnings ]] || fail "$file: groff warns: $warnings"
  grep -q '@[A-Z_]*@' "$file" && fail "$file: a @VARIABLE@ was not replaced"
done

((failures == 0)) && echo "manual pages match the program"
exit $((failures > 0))
