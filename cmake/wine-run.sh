#!/bin/sh
# Runs a Windows program under Wine, headless and quiet, with CRLF turned
# into LF so that output compares like native output. A prefix server that
# is kept alive (wineserver -p) makes each start fast.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${HOME:-/tmp}/.wine-kx}"
unset DISPLAY
# Wine takes the Windows locale, and with it the ANSI code page, from the
# Unix locale's name; C gives en-US with code page 1252, the console's.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i >/dev/null 2>&1 || true
fi
wineserver -p </dev/null >/dev/null 2>&1 || true
prog="$1"; shift
# The output goes to a file, not through a pipe: services that this run of
# Wine starts (winedevice) live on with the prefix server and would hold a
# pipe open for ever.
out=$(mktemp)
wine "$prog" "$@" >"$out" 2>&1
status=$?
tr -d '\r' <"$out"
rm -f "$out"
exit "$status"
