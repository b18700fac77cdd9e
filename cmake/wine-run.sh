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
wineserver -p >/dev/null 2>&1 || true
prog="$1"; shift
status_file=$(mktemp)
{ wine "$prog" "$@"; echo $? >"$status_file"; } 2>&1 | tr -d '\r'
status=$(cat "$status_file"); rm -f "$status_file"
exit "${status:-1}"
