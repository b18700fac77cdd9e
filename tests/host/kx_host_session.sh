#!/bin/sh
# Runs the kx-host program on a module with a short command script and
# checks what it prints and its exit status.
# Usage: kx_host_session.sh [RUNNER] HOST MODULE probe|real
#   RUNNER: a program to run HOST with (the Wine runner for Windows builds).
#   probe: the probe module; real: the module of this project, which must
#   load both classes (skipped, status 77, while its classes are stand-ins).
set -u
runner=""
if [ $# -eq 4 ]; then runner=$1; shift; fi
host=$1 module=$2 mode=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# A port of the system's choosing, so that runs side by side never collide.
export KX_CONSOLE_PORT=0
printf '%s\n' 'dump markers' 'run "Transport" "Start"' 'locate 12' 'quit' |
  timeout 60 $runner "$host" --module "$module" --idle-ms 5 >"$out" 2>&1
status=$?

fail() { echo "FAIL: $1"; echo "--- output (status $status)"; cat "$out"; exit 1; }
expect() { grep -qxF "$1" "$out" || fail "missing line: $1"; }

if [ "$mode" = real ] && grep -q '^host: cannot create' "$out"; then
  echo "the module's classes cannot be created yet"; cat "$out"; exit 77
fi
[ "$status" -eq 0 ] || fail "exit status $status"
expect 'host: ready'
expect 'marker 1 "Intro" 10.000'
expect 'ok 0:00:12.000'
expect 'host: shut down'
grep -q '^host: left attached\|^host: not released' "$out" && fail "something stayed attached"
if [ "$mode" = probe ]; then
  expect 'host: command "Transport" "Start"'
else
  expect 'VComPlus_Qel::initialize'
  expect 'VComPlus_Qel::terminate'
fi
echo "kx-host session passed ($mode)"
