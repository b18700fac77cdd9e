#!/bin/sh
# The Wireshark dissector (tools/wireshark/kx.lua) under tshark:
# 1. a real session: kx-host with the module, a scripted kx-console writing
#    --pcap, --syx and its trace; every frame the console traced is dissected, in
#    both directions and in order, with the same name, and nothing is marked
#    as an error; the SysEx dump holds the frames received, byte for byte;
# 2. synthetic captures (kx_capture_fixtures): frames split over segments
#    and sharing one are all named; bytes that are no frame, a wrong header,
#    an unknown key and short payloads are marked; never a Lua error.
# Usage: dissector_captures.sh KX_HOST MODULE KX_CONSOLE FIXTURES KX_LUA
set -u
host=$1 module=$2 console=$3 fixtures=$4 lua=$5
. "$(dirname "$0")/host_helper.sh"

if ! command -v tshark >/dev/null 2>&1; then
  fail "tshark is not installed (Debian package tshark; tools/install-deps.sh installs it)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-dissector.XXXXXX")
trap 'stop_host; rm -rf "$work"' EXIT

# tshark with the dissector; its error output goes with the rest, so that a
# Lua error cannot pass unseen.
run_tshark() {
  file=$1; shift
  tshark -r "$file" -X lua_script:"$lua" "$@" 2>&1 | grep -v '^Running as user'
}
# "dir name" per KX frame, in order, from tshark's fields (port, names).
frames_of() {
  awk -F'\t' -v port="$2" '$2 != "" {
      dir = ($1 == port) ? "<-" : "->"
      n = split($2, names, ",")
      for (i = 1; i <= n; i++) print dir, names[i]
    }' "$1"
}
expect_same() { # label expected actual
  if ! cmp -s "$2" "$3"; then
    echo "FAIL: $1: the dissector's frames differ from what was expected"
    diff "$2" "$3" | head -40
    exit 1
  fi
}
# Lua errors, malformed-packet marks and the dissector's own fault item.
check_no_errors() { # label file
  if grep -n -i -E 'lua error|malformed packet|fault in the kx dissector' "$2" | head -5 | grep .; then
    fail "$1: tshark reports errors"
  fi
}

# ---- 1. A real session ------------------------------------------------------
start_host

cat >"$work/session.kxs" <<'SCRIPT'
expect linked within 10000
expect markers 8 within 5000
meters on 50
tap Start
expect lamp Start on
expect meters
locate-marker 2
expect current-marker 2 within 3000
locate-time "0:01:00.000"
expect time "0:01:0" within 3000
add-marker "Café marker"
expect markers 9 within 5000
track 1 "Lead Vox" 4
meter-reset
tap Stop
expect lamp Stop on
send F0 7D 10 52 26 04 41 00 F7
wait 300
SCRIPT
timeout 60 "$console" --port "$port" --pcap "$work/session.pcap" --syx "$work/session.syx" \
  --trace-file "$work/session.trace" --script "$work/session.kxs" >"$work/console.out" 2>&1 ||
  { cat "$work/console.out"; fail "the scripted session failed"; }
[ -f "$work/session.pcap" ] || fail "no session.pcap (only: $(ls "$work"))"
[ -f "$work/session.pcap.part" ] && fail "session.pcap.part left beside the finished file"
# The SysEx dump holds the received frames, byte for byte as the trace shows
# them after "|".
awk '$2 == "<-" { sub(/.*  \| /, ""); print }' "$work/session.trace" | tr ' ' '\n' | grep . >"$work/traced.bytes"
od -An -v -tx1 "$work/session.syx" | tr ' ' '\n' | grep . | tr 'a-f' 'A-F' >"$work/syx.bytes"
[ -s "$work/syx.bytes" ] || fail "the SysEx dump is empty"
cmp -s "$work/traced.bytes" "$work/syx.bytes" || fail "the SysEx dump differs from the frames received"

run_tshark "$work/session.pcap" -d "tcp.port==$port,kx" -T fields -e tcp.srcport -e kx.name >"$work/fields" ||
  fail "tshark could not read the capture"
frames_of "$work/fields" "$port" >"$work/dissected"
# The trace's frames: "   1.234 -> KeyPress 0 Record", the name with the
# control for lamps and keys.
awk '$2 == "->" || $2 == "<-" {
       name = $3
       if (name ~ /^(LampOn|LampOff|KeyPress|KeyRelease)$/) name = name " " $4 " " $5
       print $2, name
     }' "$work/session.trace" >"$work/traced"
grep -e "^->" "$work/traced" >"$work/traced.sent"
grep -e "^->" "$work/dissected" >"$work/dissected.sent"
expect_same "frames the console sent" "$work/traced.sent" "$work/dissected.sent"
# The capture also holds what arrived while the console was closing, after
# its trace ended: the traced frames come first, in order.
grep -e "^<-" "$work/traced" >"$work/traced.received"
grep -e "^<-" "$work/dissected" | head -n "$(wc -l <"$work/traced.received")" >"$work/dissected.received"
expect_same "frames the console received" "$work/traced.received" "$work/dissected.received"
for name in "-> KeyPress 1 Start" "<- LampOn 1 Start" "<- MarkerListWide" "<- MeterLevels" "-> LocateTime" \
            "-> AddMarker" "-> TrackList" "-> CurrentMarkerRequest" "<- CurrentMarker"; do
  grep -qxF -e "$name" "$work/dissected" || fail "the session holds no \"$name\""
done
run_tshark "$work/session.pcap" -d "tcp.port==$port,kx" -V >"$work/verbose"
check_no_errors "real session" "$work/verbose"
run_tshark "$work/session.pcap" -d "tcp.port==$port,kx" -Y 'kx.bad || (_ws.expert.severity >= "warning" && kx)' \
  >"$work/marked"
[ -s "$work/marked" ] && { head -5 "$work/marked"; fail "the real session has frames marked as faulty"; }
# Fields hold the payloads: the marker's name, the track's name.
run_tshark "$work/session.pcap" -d "tcp.port==$port,kx" -T fields -e kx.text -Y 'kx.key == "AddMarker"' \
  >"$work/text"
grep -qxF "Café marker" "$work/text" || fail "kx.text of AddMarker: $(cat "$work/text")"
echo "real session: $(wc -l <"$work/dissected") frames dissected as traced"

# ---- 2. Synthetic captures -----------------------------------------------------------
"$fixtures" "$work" || fail "kx_capture_fixtures failed"
run_tshark "$work/split.pcap" -T fields -e tcp.srcport -e kx.name >"$work/split.fields"
frames_of "$work/split.fields" 49344 >"$work/split.dissected"
cat >"$work/split.expected" <<'EXPECTED'
-> KeyPress 0 Record
-> Hello
<- TimeDisplay
<- LampOn 0 Record
<- LampOff 1 Start
<- MarkerListWide
<- CurrentMarker
-> MarkerAck
EXPECTED
expect_same "split.pcap" "$work/split.expected" "$work/split.dissected"
run_tshark "$work/split.pcap" -V >"$work/split.verbose"
check_no_errors "split.pcap" "$work/split.verbose"
grep -q 'MarkerListWide 80 entries' "$work/split.verbose" || fail "split.pcap: the marker page is not whole"
grep -q 'Marker 79 at' "$work/split.verbose" || fail "split.pcap: the marker page's last entry is missing"

run_tshark "$work/bad.pcap" -T fields -e tcp.srcport -e kx.name >"$work/bad.fields"
frames_of "$work/bad.fields" 49344 >"$work/bad.dissected"
cat >"$work/bad.expected" <<'EXPECTED'
<- HelloReply
<- RecordingTime
<- LampOn 2 Stop
<- TimeDisplay
-> MeterRequest
-> KeyPress 2 Stop
-> Hello
<- LampOff 2 Stop
EXPECTED
expect_same "bad.pcap" "$work/bad.expected" "$work/bad.dissected"
run_tshark "$work/bad.pcap" -V >"$work/bad.verbose"
check_no_errors "bad.pcap" "$work/bad.verbose"
for mark in "Bytes outside a frame: 3" "Payload does not fit RecordingTime" "Not a frame (wrong change byte)" \
            "unknown key 07 00 00" "Payload does not fit MeterRequest" "Run longer than the longest frame" \
            "Not a frame (wrong model-group byte)" "Not a frame (truncated header)" \
            "A frame header inside the payload"; do
  grep -q "Expert Info.*$mark" "$work/bad.verbose" || fail "bad.pcap: no expert info \"$mark\""
done
run_tshark "$work/keys.pcap" -T fields -e tcp.srcport -e kx.name >"$work/keys.fields"
frames_of "$work/keys.fields" 49344 >"$work/keys.dissected"
expect_same "keys.pcap (every key of the catalogue)" "$work/keys.expected" "$work/keys.dissected"
run_tshark "$work/keys.pcap" -V >"$work/keys.verbose"
check_no_errors "keys.pcap" "$work/keys.verbose"
run_tshark "$work/keys.pcap" -Y 'kx.bad || (_ws.expert.severity >= "warning" && kx)' >"$work/keys.marked"
[ -s "$work/keys.marked" ] && { head -5 "$work/keys.marked"; fail "keys.pcap: well-formed frames marked as faulty"; }
grep -q 'Marker 2 at "1": "n"' "$work/keys.verbose" || fail "keys.pcap: MarkerListWide entry not decoded"
grep -q 'Colour 0: rgb 255 32 0' "$work/keys.verbose" || fail "keys.pcap: ColourTable entry not decoded"
echo "synthetic captures: good frames named, bad bytes marked, all $(grep -c . "$work/keys.expected") keys named"
echo "dissector captures passed"
