#!/usr/bin/env bash
# The designer's manual page and bash completion against the program: the
# .TP entries of OPTIONS in korvane-designer(1) and the options the
# completion offers are exactly those `korvane-designer --help` lists, the
# page formats without warnings, and --dialog offers its two values.
#
#   designer-docs.sh DESIGNER_EXE MAN_DIR COMPLETION_FILE
set -euo pipefail
exe=$1
page=$2/korvane-designer.1
completion=$3
# shellcheck source=tests/install/help-options.sh
source "$(dirname "${BASH_SOURCE[0]}")/help-options.sh"

man_options=$(awk '/^\.SH OPTIONS/ { f = 1; next } /^\.S[SH]/ { f = 0 } f && prev == ".TP" { print }
  { prev = $0 }' "$page" | sed 's/\\-/-/g' | grep -oE -- '--[[:alnum:]][[:alnum:]-]*' | sort -u)
help_options=$(korvane_help_options "$exe")
same_lines "options of korvane-designer --help and korvane-designer(1)" "$help_options" \
  "$man_options"

warnings=$(groff -man -ww -z "$page" 2>&1 || true)
[[ -z $warnings ]] || fail "$page: groff warns: $warnings"
grep -q '@[A-Z_]*@' "$page" && fail "$page: a @VARIABLE@ was not replaced"

complete_words() { completion_words "$completion" _korvane_designer "$1"; }
same_lines "options of korvane-designer --help and the completion" "$help_options" \
  "$(complete_words "korvane-designer --")"
same_lines "values of --dialog" "$(printf 'find\ntables')" \
  "$(complete_words "korvane-designer --screenshot x.png --dialog ")"

((failures == 0)) && echo "the designer's manual and completion match the program"
exit $((failures > 0))
