#!/bin/sh
# Checks a program's manual page against its --help: the page is the one the
# program writes now, and it names every option that --help lists.
# Usage: check_manual_page.sh PROGRAM PAGE
set -u
program=$1 page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }

"$program" --help >"$work/help" 2>&1 || fail "--help failed"
"$program" --manual-page >"$work/page" 2>&1 || fail "--manual-page failed"
cmp -s "$work/page" "$page" || fail "$page is not what the program writes now (rebuild)"
# Every long option of the help text, as roff writes it (\-\-name).
grep -o -- '--[a-z][a-z0-9-]*' "$work/help" | sort -u >"$work/options"
[ -s "$work/options" ] || fail "no options in --help"
while read -r option; do
  roff=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$roff" "$page" || fail "the manual page lacks $option"
done <"$work/options"
grep -q '^\.TH ' "$page" || fail "no title line"
grep -q "$("$program" --version | sed 's/^[^ ]* //')" "$page" || fail "the page lacks the version"
echo "manual page matches --help: $(wc -l <"$work/options") options"
