#!/bin/sh
# Runs kx-host on the project's module with its standard input held open,
# waits until it is ready, sends it a signal and checks that it shuts down
# cleanly: exit status 0, "host: shut down", nothing left attached.
# Usage: kx_host_signal.sh HOST MODULE TERM|INT
set -u
host=$1 module=$2 signal=$3
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/input"
KX_CONSOLE_PORT=0 "$host" --module "$module" --idle-ms 5 <"$work/input" >"$work/out" 2>&1 &
pid=$!
exec 3>"$work/input"   # held open: the host never reads end of input

fail() { echo "FAIL: $1"; echo "--- output"; cat "$work/out"; kill -KILL "$pid" 2>/dev/null; exit 1; }

waited=0
until grep -qx 'host: ready' "$work/out"; do
  [ "$waited" -lt 300 ] || fail "no 'host: ready' within 30 s"
  kill -0 "$pid" 2>/dev/null || fail "the host ended before it was ready"
  sleep 0.1; waited=$((waited + 1))
done
kill -"$signal" "$pid"
waited=0
while kill -0 "$pid" 2>/dev/null; do
  [ "$waited" -lt 300 ] || fail "still running 30 s after SIG$signal"
  sleep 0.1; waited=$((waited + 1))
done
wait "$pid"; status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIG$signal"
grep -qx 'host: shut down' "$work/out" || fail "no 'host: shut down'"
grep -qx 'VComPlus_Qel::terminate' "$work/out" || fail "the connection service was not terminated"
if grep -q '^host: left attached\|^host: not released' "$work/out"; then fail "something stayed attached"; fi
echo "kx-host shut down cleanly on SIG$signal"
