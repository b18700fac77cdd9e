#!/bin/sh
# kx-host with the module under valgrind's memcheck, driven by a scripted
# kx-console session: link, full report, keys, meters, markers, tracks,
# locating, odd frames, the watchdog and a reconnect; then the host quits.
# Passes when memcheck reports no error and nothing definitely lost.
# Not part of tools/test-all.sh (it takes a few minutes of CPU); CI may run
# it on its own. Usage: tools/valgrind-session.sh
set -eu
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind-session: valgrind is not installed (apt-get install valgrind)" >&2
  exit 2
fi
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" --target kx-host kx_extension kx-console >/dev/null
bin=build/native/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-valgrind.XXXXXX")
log="$work/host.log"
report="$work/memcheck.log"
mkfifo "$work/host-input"
port=$("$bin/kx-console" --free-port)

# The host reads its commands from the fifo, held open on descriptor 3.
KX_CONSOLE_PORT=$port valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --num-callers=30 --log-file="$report" \
  "$bin/kx-host" <"$work/host-input" >"$log" 2>&1 &
host_pid=$!
exec 3>"$work/host-input"

finish() {
  status=$?
  trap - EXIT INT TERM
  if [ -n "$host_pid" ]; then
    exec 3>&- 2>/dev/null || true
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT INT TERM

# Under memcheck the host starts in seconds, not milliseconds.
tries=0
until grep -q '^host: ready' "$log"; do
  if ! kill -0 "$host_pid" 2>/dev/null || [ "$tries" -ge 1200 ]; then
    echo "valgrind-session: kx-host did not start:" >&2
    cat "$log" "$report" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
echo "channels 64" >&3

echo "=== kx-console --script against kx-host under memcheck (port $port) ==="
status=0
"$bin/kx-console" --port "$port" --script - <<'EOF' || status=$?
expect linked within 20000
expect frame "PeerInfo 0 30 0 0" within 10000
expect markers 8 within 10000
meters on 20
tap Start
expect lamp Start on within 5000
expect meters within 5000
tap Record
expect lamp Record on within 5000
tap Stop
expect lamp Stop on within 5000
tap RecordLock
press FastForward
wait 300
release FastForward
press LocateNextMarker
wait 800
release LocateNextMarker
tap ReturnToZero
tap LocateEnd
tap RecordEnableAll
tap RecordLockOn
locate-marker 2
expect current-marker 2 within 5000
locate-time "0:01:00.000"
expect time "0:01:0" within 5000
add-marker "Valgrind marker"
expect markers 9 within 10000
track 1 "Lead Vox" 4
track 100 "Nobody" 1
# Odd frames: unknown key, wrong payload lengths, a frame cut by the next,
# stray bytes.
send F0 7D 10 52 26 07 00 00 F7
send F0 7D 10 52 26 03 40 00 01 F7
send F0 7D 10 52 26 04 41 11 00 F7
send F0 7D 10 52 26 01 00 00 02 00 01 05 41 F7
send F0 7D 10 52 26 02 40 F0 7D 10 52 26 00 00 00 F7
send 90 3C 40 00 11 F7 F1
meter-reset
meters off
# A drop and a reconnect, then the watchdog drops a silent console; the console comes back.
drop
expect linked within 20000
expect markers 9 within 10000
hellos off
expect disconnected within 20000
hellos on
expect linked within 20000
expect markers 9 within 10000
EOF

echo quit >&3
exec 3>&-
wait "$host_pid" || status=$?
host_pid=""
echo "=== what the module did to the host ==="
grep '^host: ' "$log" | tail -n 25
echo "=== memcheck ==="
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|All heap blocks' "$report" || true
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$report" | tail -n 1)
lost=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$report" | tail -n 1 | tr -d ,)
if [ "${errors:-x}" != 0 ] || [ "${lost:-0}" != 0 ]; then
  echo "valgrind-session: memcheck found errors or definitely lost memory:" >&2
  cat "$report" >&2
  exit 1
fi
if [ "$status" != 0 ]; then
  echo "valgrind-session: the console session or the host failed (status $status)" >&2
  cat "$log" >&2
  exit "$status"
fi
echo "valgrind-session: no errors, nothing definitely lost"
