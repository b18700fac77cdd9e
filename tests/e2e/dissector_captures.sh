#!/bin/sh
# The Wireshark dissector (tools/wireshark/kx.lua) under tshark:
# 1. a real session: kx-host with the module, a scripted kx-console writing
#    --pcap, --syx and its trace; every frame the console traced is dissected, in
#    both directions and in order, with the same name, and nothing is marked
#    as an error; the SysEx dump holds the frames received, byte for byte;
#    the session's port is a free one, not 49344, and tshark finds the link
#    without -d; texts read as the trace writes them;
# 2. synthetic captures (kx_capture_fixtures): frames split over segments
#    and sharing one are all named; bytes that are no frame, a wrong header,
#    an unknown key and short payloads are marked; never a Lua error;
# 3. links on other ports, with and without their handshake, found without
#    -d, each frame named and directed as the trace has it; the frame's
#    tree: header fields with their meaning, PeerInfo's values by name,
#    meter levels by channel, texts escaped as the trace escapes them.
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
# "dir name" per frame of the trace's lines "dir description" (time
# stamps and bytes already cut away), the control's number and name with
# the name of lamps and keys.
names_of_trace() {
  awk '{ name = $2
         if (name ~ /^(LampOn|LampOff|KeyPress|KeyRelease)$/) name = name " " $3 " " $4
         print $1, name }' "$1"
}
# The dissector's summary of every frame ("-> AddMarker \"x\""), one a line,
# from tshark's Info column.
summaries_of() { # pcap
  run_tshark "$1" -Y kx -T fields -e _ws.col.Info | awk -F'; ' '{ for (i = 1; i <= NF; i++) print $i }'
}
# The lines of frames whose whole description the dissector's summary
# repeats: lists and meter levels are summed up there.
without_lists() {
  grep -v -E '^.. (TrackList|ColourTable|MarkerList|MarkerListWide|MeterLevels) ' "$1"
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

run_tshark "$work/session.pcap" -T fields -e tcp.srcport -e kx.name >"$work/fields" ||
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
run_tshark "$work/session.pcap" -V >"$work/verbose"
check_no_errors "real session" "$work/verbose"
run_tshark "$work/session.pcap" -Y 'kx.bad || (_ws.expert.severity >= "warning" && kx)' \
  >"$work/marked"
[ -s "$work/marked" ] && { head -5 "$work/marked"; fail "the real session has frames marked as faulty"; }
# Fields hold the payloads: the marker's name, the track's name.
run_tshark "$work/session.pcap" -T fields -e kx.text -Y 'kx.key == "AddMarker"' \
  >"$work/text"
grep -qxF "Café marker" "$work/text" || fail "kx.text of AddMarker: $(cat "$work/text")"
# The summaries read as the trace's descriptions, texts escaped alike
# ("Caf\xE9 marker"); the received frames that arrived after the trace ended
# are left out.
sed -n 's/^ *[0-9.]* \(->\|<-\) \(.*\)  | .*$/\1 \2/p' "$work/session.trace" >"$work/described"
summaries_of "$work/session.pcap" >"$work/summaries"
for dir in "->" "<-"; do
  without_lists "$work/described" | grep -e "^$dir " >"$work/described.dir"
  without_lists "$work/summaries" | grep -e "^$dir " | head -n "$(wc -l <"$work/described.dir")" >"$work/summaries.dir"
  expect_same "summaries of the frames $dir" "$work/described.dir" "$work/summaries.dir"
done
grep -qxF -e '-> AddMarker "Caf\xE9 marker"' "$work/summaries" || fail "the session's AddMarker is not escaped as traced"
echo "real session on port $port: $(wc -l <"$work/dissected") frames dissected as traced, without -d"

# ---- 2. Synthetic captures -----------------------------------------------------------
"$fixtures" "$work" || fail "kx_capture_fixtures failed"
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
# The same on another port, found by the heuristic and reassembled there.
while read -r name module_port; do
  run_tshark "$work/$name.pcap" -T fields -e tcp.srcport -e kx.name >"$work/$name.fields"
  frames_of "$work/$name.fields" "$module_port" >"$work/$name.dissected"
  expect_same "$name.pcap" "$work/split.expected" "$work/$name.dissected"
  run_tshark "$work/$name.pcap" -V >"$work/$name.verbose"
  check_no_errors "$name.pcap" "$work/$name.verbose"
  grep -q 'MarkerListWide 80 entries' "$work/$name.verbose" || fail "$name.pcap: the marker page is not whole"
  grep -q 'Marker 79 at' "$work/$name.verbose" || fail "$name.pcap: the marker page's last entry is missing"
done <<'CASES'
split 49344
split-other-port 50557
CASES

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

# ---- 3. Links on other ports ------------------------------------------------------
# Without the handshake and the console's Hello, the capture begins while
# the link is up: the module's frames tell the ends. console-first's console
# sends a frame only the module sends on a working link first: the
# handshake tells the ends.
editcap "$work/other-port.pcap" "$work/other-port-mid.pcap" 1-4 || fail "editcap failed"
tail -n +2 "$work/other-port.trace" >"$work/other-port-mid.trace"
for name in other-port other-port-mid console-first; do
  summaries_of "$work/$name.pcap" >"$work/$name.summaries"
  names_of_trace "$work/$name.trace" >"$work/$name.expected"
  names_of_trace "$work/$name.summaries" >"$work/$name.dissected"
  expect_same "$name.pcap (no -d)" "$work/$name.expected" "$work/$name.dissected"
  without_lists "$work/$name.trace" >"$work/$name.described"
  without_lists "$work/$name.summaries" >"$work/$name.summed"
  expect_same "$name.pcap summaries" "$work/$name.described" "$work/$name.summed"
done
run_tshark "$work/other-port.pcap" -V >"$work/other-port.verbose"
check_no_errors "other-port.pcap" "$work/other-port.verbose"
grep -n -E '^ +\[?Frame: ' "$work/other-port.verbose" | head -3 | grep . &&
  fail "other-port.pcap: an item labelled Frame"
# Lines of the frames' trees (leading blanks cut), each as it must appear.
sed 's/^ *//' "$work/other-port.verbose" >"$work/other-port.lines"
while IFS= read -r line; do
  grep -qxF -e "$line" "$work/other-port.lines" || fail "other-port.pcap: no line \"$line\" in the tree"
done <<'LINES'
[Name: KeyPress 0 Record]
Manufacturer: non-commercial use (MIDI) (0x7d)
Change byte: standard: the module always writes it (0x10)
Change byte: alternative: the module takes it as the standard one (0x30)
Model group: KX (0x52)
Model: KX console (0x26)
Peer value 1: 5
Peer value 2: 30
Peer value 3: 7
Peer value 4: 9
Text: "Caf\xE9 \x80 \x22q\x22\x5C"
Text: "Caf\xE9"
Marker name: "Caf\u00E9\u20AC"
LINES
# The header bytes of each frame as fields, the alternative change byte in
# the console's KeyPress.
run_tshark "$work/other-port.pcap" -Y kx -T fields -e kx.key -e kx.manufacturer -e kx.change -e kx.model_group \
  -e kx.model | tr '\t' ' ' | grep -v -e '^[A-Za-z]* 0x7d 0x10 0x52 0x26$' >"$work/headers"
echo "KeyPress 0x7d 0x30 0x52 0x26" | cmp -s - "$work/headers" ||
  { cat "$work/headers"; fail "other-port.pcap: header fields"; }
# Every meter level under its group with its channel: channel i at i, its
# second level at 127 - i; the stereo sides L and R.
awk '/^ *(Primary|Secondary|Stereo primary|Stereo secondary) levels$/ { sub(/^ */, ""); group = $0; next }
     /^ *(Channel [0-9]+|Stereo [LR]): / { sub(/^ */, ""); print group " / " $0 }' \
  "$work/other-port.verbose" >"$work/meters"
{
  i=1; while [ $i -le 64 ]; do echo "Primary levels / Channel $i: $i"; i=$((i + 1)); done
  i=1; while [ $i -le 64 ]; do echo "Secondary levels / Channel $i: $((127 - i))"; i=$((i + 1)); done
  printf '%s\n' "Stereo primary levels / Stereo L: 11" "Stereo primary levels / Stereo R: 22" \
    "Stereo secondary levels / Stereo L: 33" "Stereo secondary levels / Stereo R: 44"
} >"$work/meters.expected"
expect_same "other-port.pcap meter levels" "$work/meters.expected" "$work/meters"
# PeerInfo's values by field; the text fields hold the texts decoded, for
# display filters.
run_tshark "$work/other-port.pcap" -Y 'kx.peer.2 == 30' -T fields -e kx.peer.1 -e kx.peer.2 -e kx.peer.3 -e kx.peer.4 |
  tr '\t' ' ' >"$work/peer"
echo "5 30 7 9" | cmp -s - "$work/peer" || fail "PeerInfo's fields: $(cat "$work/peer")"
run_tshark "$work/other-port.pcap" -Y 'kx.text == "Café"' -T fields -e kx.key >"$work/filtered"
echo AddMarker | cmp -s - "$work/filtered" || fail "kx.text == \"Café\" finds: $(cat "$work/filtered")"
run_tshark "$work/other-port.pcap" -Y kx.marker_name -T fields -e kx.marker_name >"$work/marker-name"
echo "Café€" | cmp -s - "$work/marker-name" || fail "kx.marker_name: $(cat "$work/marker-name")"
echo "other ports: links found without -d, with and without the handshake; tree fields as expected"
echo "dissector captures passed"
