#!/bin/sh
# kx-console --record: a scripted session against kx-host is recorded as a
# script, which then replays with --script against a fresh kx-host and
# passes; the monitor's filtered trace; a console stopped by SIGTERM completes
# its files. And the console's bad input: files that cannot be written, a
# script with a bad line, a trace filter naming no message: a clear message
# and status 2, and no file left as if complete.
# Usage: record_replay.sh KX_HOST MODULE KX_CONSOLE
set -u
host=$1 module=$2 console=$3
. "$(dirname "$0")/host_helper.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-record.XXXXXX")
trap 'stop_host; rm -rf "$work"' EXIT

cat >"$work/session.kxs" <<'SCRIPT'
expect linked within 10000
expect markers 8 within 5000
tap Start
expect lamp Start on
meters on 100
wait 400
locate-marker 3
wait 300
tap Stop
add-marker "Take two"
expect markers 9 within 5000
track 2 "Keys" 3
press FastForward
wait 200
release FastForward
SCRIPT

start_host
timeout 60 "$console" --port "$port" --script "$work/session.kxs" --record "$work/recorded.kxs" \
  >"$work/record.out" 2>&1 || { cat "$work/record.out"; fail "the session to record failed"; }
stop_host
[ -f "$work/recorded.kxs" ] || fail "no recorded script"
[ -f "$work/recorded.kxs.part" ] && fail "recorded.kxs.part left beside the finished script"
for line in "tap Start 100" "meters on 100" "locate-marker 3" "add-marker \"Take two\"" "track 2 Keys 3" \
            "press FastForward" "release FastForward" 'expect frame "LampOn 1 Start" within 5000' \
            "expect markers 9 within 5000" "expect current-marker 3 within 5000" "expect meters within 5000"; do
  grep -qxF -e "$line" "$work/recorded.kxs" || { cat "$work/recorded.kxs"; fail "the recording lacks: $line"; }
done
grep -q '^wait ' "$work/recorded.kxs" || fail "the recording keeps no timing"

start_host
timeout 90 "$console" --port "$port" --script "$work/recorded.kxs" >"$work/replay.out" 2>&1 ||
  { cat "$work/recorded.kxs"; cat "$work/replay.out"; fail "the recorded session does not replay"; }
grep -q '^script passed' "$work/replay.out" || fail "replay: $(tail -3 "$work/replay.out")"
echo "recorded session replays: $(grep -c . "$work/recorded.kxs") lines"

# The monitor's trace with a filter (on the replayed host, which now has 9
# markers): the full report without the frames
# that come all the time, decoded only.
timeout 30 "$console" --port "$port" --monitor --duration 1500 --trace-filter -periodic --trace-show decoded \
  >"$work/monitor.out" 2>&1 || { cat "$work/monitor.out"; fail "the monitor failed"; }
grep -q -e '<- PeerInfo 0 30 0 0$' "$work/monitor.out" || { cat "$work/monitor.out"; fail "monitor: no PeerInfo line"; }
grep -q -E -e '<- MarkerListWide 9 entries' "$work/monitor.out" || fail "monitor: no marker page"
grep -E -e '(->|<-) (Hello|HelloReply|TimeDisplay|NoCurrentMarker|CurrentMarker)( |$)' "$work/monitor.out" &&
  fail "monitor: periodic frames despite -periodic"
grep -q -e ' | F0' "$work/monitor.out" && fail "monitor: bytes despite --trace-show decoded"

# Stopped by SIGTERM in the middle of a step, the console still closes in
# order and completes its capture and its recording.
printf 'expect linked within 10000\nwait 15000\n' >"$work/long.kxs"
"$console" --port "$port" --script "$work/long.kxs" --pcap "$work/stopped.pcap" --record "$work/stopped.kxs" \
  >"$work/stopped.out" 2>&1 &
console_pid=$!
tries=0
until grep -q 'line 2: wait' "$work/stopped.out"; do
  [ "$tries" -lt 200 ] || { cat "$work/stopped.out"; fail "the long script did not start"; }
  tries=$((tries + 1)); sleep 0.05
done
kill -TERM "$console_pid"
wait "$console_pid"
status=$?
[ "$status" -eq 1 ] || { cat "$work/stopped.out"; fail "a stopped script ended with status $status, not 1"; }
grep -q 'line 2: FAILED: wait 15000: interrupted' "$work/stopped.out" || { cat "$work/stopped.out"; fail "no interrupted step"; }
[ -s "$work/stopped.pcap" ] && [ -s "$work/stopped.kxs" ] && [ ! -e "$work/stopped.pcap.part" ] ||
  fail "a stopped console left its files incomplete: $(ls "$work")"
stop_host

# ---- Bad input ------------------------------------------------------------------
expect_usage_error() { # label expected-message command...
  label=$1 message=$2; shift 2
  "$@" >"$work/bad.out" 2>&1
  status=$?
  [ "$status" -eq 2 ] || { cat "$work/bad.out"; fail "$label: status $status, not 2"; }
  grep -qF -e "$message" "$work/bad.out" || { cat "$work/bad.out"; fail "$label: no \"$message\""; }
}
nowhere="$work/no-such-folder/file"
expect_usage_error "--pcap" "cannot write $nowhere.part" "$console" --pcap "$nowhere" --monitor --duration 10
expect_usage_error "--syx" "cannot write $nowhere.part" "$console" --syx "$nowhere" --monitor --duration 10
expect_usage_error "--record" "cannot write $nowhere.part" "$console" --record "$nowhere" --monitor --duration 10
expect_usage_error "--trace-filter" 'no message is called "banana"' "$console" --trace-filter KeyPress,banana --monitor
printf 'expect linked\ntap Nothing\n' >"$work/bad.kxs"
expect_usage_error "bad script" "line 2: \"Nothing\" is not a control" "$console" --script "$work/bad.kxs" \
  --pcap "$work/unused.pcap"
[ -e "$work/unused.pcap" ] && fail "a capture was left by a run that never started"
echo "bad input: clear messages, status 2"
echo "record and replay passed"
