#!/bin/sh
# The main job: builds the simulated host, the module and the console
# emulator natively, runs kx-host with the demo project in the background on
# a free port, and opens kx-console on it. Without a terminal a short
# scripted console session runs instead and prints what the console saw and
# what the module did to the host. Installs missing packages first. The
# host's log and the console's trace stay in build/native/ afterwards.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" --target kx-host kx_extension kx-console >/dev/null
bin=build/native/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-demo.XXXXXX")
log=build/native/kx-host.log
trace=build/native/kx-console.trace
capture=build/native/kx-console.pcap
mkfifo "$work/host-input"
port=$("$bin/kx-console" --free-port)

# The host reads its commands from the fifo, which this script holds open
# on descriptor 3 until the end.
KX_CONSOLE_PORT=$port "$bin/kx-host" <"$work/host-input" >"$log" 2>&1 &
host_pid=$!
exec 3>"$work/host-input"

stop_host() {
  if [ -n "$host_pid" ]; then
    echo quit >&3 2>/dev/null || true
    exec 3>&-
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
  fi
}
finish() {
  status=$?
  trap - EXIT INT TERM
  stop_host
  rm -rf "$work"
  echo "run-demo: the host's log is $log, the console's trace $trace,"
  echo "  its capture $capture (tshark -X lua_script:tools/wireshark/kx.lua -d tcp.port==$port,kx -r $capture)"
  exit "$status"
}
trap finish EXIT INT TERM

tries=0
until grep -q '^host: ready' "$log"; do
  if ! kill -0 "$host_pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "run-demo: kx-host did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
# The host announces its mixer, so that the module binds the 64 channel
# meters and the stereo output (it binds them when the mixer changes).
echo "channels 64" >&3

if [ -t 0 ] && [ -t 1 ]; then
  "$bin/kx-console" --port "$port" --meters 100 --trace-file "$trace" --pcap "$capture"
  stop_host
  echo "What the module did to the host (the last 20 of its lines):"
  grep '^host: ' "$log" | tail -n 20
  exit 0
fi

echo "=== kx-console --script: a short session on the demo project (port $port) ==="
status=0
"$bin/kx-console" --port "$port" --trace-file "$trace" --pcap "$capture" --script - <<'EOF' || status=$?
# Link up and see the full report: peer info, lamps, texts, 8 markers.
expect linked within 10000
expect frame "PeerInfo 0 30 0 0"
expect lamp Stop on
expect markers 8 within 5000
# Play with the meters shown.
meters on 100
tap Start
expect lamp Start on within 2000
expect meters within 2000
wait 1000
# Locate to marker 3 ("Chorus 1"; markers count from 1, as kx-host numbers
# them) and to a typed time.
locate-marker 3
expect current-marker 3 within 3000
locate-time "0:01:00.000"
expect time "0:01:0" within 3000
# A marker here, a track renamed and coloured.
add-marker "Demo marker"
expect markers 9 within 5000
track 1 "Lead Vox" 4
tap Stop
expect lamp Stop on within 2000
expect lamp Start off within 2000
EOF
stop_host
echo
echo "=== the frames on the link (the trace; frames that repeat all the time shown once) ==="
awk '$3 ~ /^(Hello|HelloReply|NoCurrentMarker|MeterLevels|TimeDisplay)$/ { if (seen[$3]++) next }
     { sub(/  \| [0-9A-F ]*$/, ""); print substr($0, 1, 150) }
     END { for (m in seen) if (seen[m] > 1) printf "      (%s: %d frames in all)\n", m, seen[m] }' "$trace"
echo
echo "=== what the module did to the host ==="
grep '^host: ' "$log"
exit "$status"
