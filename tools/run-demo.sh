#!/bin/sh
# The main job: builds the simulated host, the module and the console
# emulator natively (the demo preset, build/demo), runs kx-host with the demo
# project in the background on a free port, and opens kx-console on it.
# Without a terminal a short scripted console session runs instead and
# prints what the console saw and what the module did to the host. Each run
# keeps its logs in a folder of its own. --help explains the options.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)

usage() {
  cat <<'EOF'
Usage: tools/run-demo.sh [--programs DIR] [--logs DIR] [--help]

Builds kx-host (the simulated "Torvik Live" host), the module kx_extension
and the console emulator kx-console, starts kx-host with the demo project
(24 audio tracks, 8 markers, 64 channels) on a free port and opens
kx-console on it. On a terminal the console's screen opens (q quits); without
one (standard input or output not a terminal) a short scripted session runs
and prints the frames on the link and what the module did to the host.

Stages, one line each: the packages the demo needs (tools/install-deps.sh
--demo, through apt-get), the configure and the build (build/demo; their
output goes to build.log, whose last lines are shown when a stage fails),
the host's start, the console.

Each run keeps its files in a folder of its own, build/demo/logs/TIME
(build/demo/logs/latest is the newest): build.log, kx-host.log (the host's
output), kx-console.trace (the decoded frames) and kx-console.pcap (a
capture of the link, for tshark or Wireshark with tools/wireshark/kx.lua).

Options:
  --programs DIR  run kx-host, kx_extension and kx-console of DIR (such as
                  build/native/bin) instead of installing and building
  --logs DIR      keep the runs' folders in DIR instead of build/demo/logs
  -h, --help      print this help

Environment:
  KX_JOBS   parallel jobs of the build (default: every core)
  TMPDIR    where the run's temporary folder goes (default /tmp)

Exit status: 0 when the demo ran (the scripted session passed), 1 when a
stage failed, 2 for a usage error, 128+N when stopped by signal N.
EOF
}

say() { echo "run-demo: $*"; }

programs=""
logs_root=$source_dir/build/demo/logs
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --programs) [ $# -ge 2 ] || { usage >&2; exit 2; }; programs=$2; shift 2 ;;
    --logs) [ $# -ge 2 ] || { usage >&2; exit 2; }; logs_root=$2; shift 2 ;;
    *) echo "run-demo: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
# Paths the script prints are absolute, so that they hold from any folder;
# the options' folders are taken from the caller's folder.
absolute() { (mkdir -p "$1" && cd "$1" && pwd -P); }
logs_root=$(absolute "$logs_root")
if [ -n "$programs" ]; then
  [ -d "$programs" ] || { echo "run-demo: no folder $programs" >&2; exit 2; }
  programs=$(cd "$programs" && pwd -P)
fi
cd "$source_dir"
jobs=${KX_JOBS:-$(nproc 2>/dev/null || echo 2)}

# This run's folder; the time and the process number keep runs apart.
run=$logs_root/$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$run"
ln -sfn "$(basename "$run")" "$logs_root/latest"
build_log=$run/build.log
log=$run/kx-host.log
trace=$run/kx-console.trace
capture=$run/kx-console.pcap

work=""
host_pid=""
console_pid=""

stop_host() {
  if [ -n "$host_pid" ]; then
    echo quit >&3 2>/dev/null || true
    exec 3>&-
    tries=0
    while kill -0 "$host_pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
      tries=$((tries + 1))
      sleep 0.1
    done
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
  fi
}

# On every end, a signal included (a closed pipe, Ctrl-C, kill, a lost
# terminal): the console is asked to stop (it writes its trace and capture
# then), the host is shut down, the temporary folder goes, and no
# half-written file (FILE.part) stays behind. Messages go to standard error,
# which may still be open when standard output is not.
finish() {
  status=$1
  trap '' PIPE INT TERM HUP
  trap - EXIT
  if [ -n "$console_pid" ]; then
    kill "$console_pid" 2>/dev/null || true
    wait "$console_pid" 2>/dev/null || true
  fi
  stop_host
  if [ -n "$work" ]; then rm -rf "$work"; fi
  rm -f "$run"/*.part
  if [ "$status" -ge 128 ]; then
    echo "run-demo: stopped by signal $((status - 128)); this run's files are in $run" >&2
  elif [ -f "$log" ]; then
    echo "run-demo: this run's files are in $run:" >&2
    echo "  kx-host.log (the host), kx-console.trace (the frames), kx-console.pcap (the capture;" >&2
    echo "  tshark -X lua_script:$source_dir/tools/wireshark/kx.lua -r $capture)" >&2
  fi
  exit "$status"
}
trap 'finish $?' EXIT
trap 'finish 129' HUP
trap 'finish 130' INT
trap 'finish 141' PIPE
trap 'finish 143' TERM

# fail_stage WHAT LOG: the stage failed; shows the log's end and its path.
fail_stage() {
  echo "run-demo: $1 failed; the last lines of $2:" >&2
  tail -n 25 "$2" >&2
  echo "run-demo: the whole log: $2" >&2
  exit 1
}

# elapsed SINCE: seconds since SINCE (date +%s).
elapsed() { echo $(($(date +%s) - $1)); }

if [ -z "$programs" ]; then
  say "[1/5] the packages the demo needs (tools/install-deps.sh --demo)"
  tools/install-deps.sh --demo >"$build_log" 2>&1 || fail_stage "installing the packages" "$build_log"
  say "[2/5] configuring build/demo (log: $build_log)"
  started=$(date +%s)
  cmake --preset demo >>"$build_log" 2>&1 || fail_stage "the configure" "$build_log"
  say "[3/5] building kx-host, the module and kx-console with $jobs jobs (a first build takes a minute or two)"
  cmake --build --preset demo -j "$jobs" >>"$build_log" 2>&1 || fail_stage "the build" "$build_log"
  say "      configured and built in $(elapsed "$started") s"
  bin=$source_dir/build/demo/bin
else
  bin=$programs
  say "[1-3/5] the programs of $bin (not built)"
  for file in kx-host kx-console kx_extension.so; do
    [ -f "$bin/$file" ] || { echo "run-demo: $bin has no $file" >&2; exit 2; }
  done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-demo.XXXXXX")
mkfifo "$work/host-input"
port=$("$bin/kx-console" --free-port)
say "[4/5] starting kx-host with the demo project on port $port (log: $log)"

# The host reads its commands from the fifo, which this script holds open
# on descriptor 3 until the end.
KX_CONSOLE_PORT=$port "$bin/kx-host" <"$work/host-input" >"$log" 2>&1 &
host_pid=$!
exec 3>"$work/host-input"

tries=0
until grep -q '^host: ready' "$log"; do
  if ! kill -0 "$host_pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
    fail_stage "kx-host's start" "$log"
  fi
  tries=$((tries + 1))
  sleep 0.05
done
# The host announces its mixer, so that the module binds the 64 channel
# meters and the stereo output (it binds them when the mixer changes).
echo "channels 64" >&3

if [ -t 0 ] && [ -t 1 ]; then
  say "[5/5] kx-console on port $port (q quits)"
  status=0
  "$bin/kx-console" --port "$port" --meters 100 --trace-file "$trace" --pcap "$capture" || status=$?
  stop_host
  echo "What the module did to the host (the last 20 of its lines):"
  grep '^host: ' "$log" | tail -n 20
  exit "$status"
fi

say "[5/5] kx-console --script: a short session on the demo project (no terminal)"
echo "=== kx-console --script: a short session on the demo project (port $port) ==="
# The console runs in the background so that a signal to this script is
# handled at once (a shell runs its traps only after a foreground command).
"$bin/kx-console" --port "$port" --trace-file "$trace" --pcap "$capture" --script - <<'EOF' &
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
console_pid=$!
status=0
wait "$console_pid" || status=$?
console_pid=""
stop_host
echo
echo "=== the frames on the link (the trace; frames that repeat all the time shown once) ==="
awk '$3 ~ /^(Hello|HelloReply|NoCurrentMarker|MeterLevels|TimeDisplay)$/ { if (seen[$3]++) next }
     { sub(/  \| [0-9A-F ]*$/, ""); print substr($0, 1, 150) }
     END { for (m in seen) if (seen[m] > 1) printf "      (%s: %d frames in all)\n", m, seen[m] }' "$trace"
echo
echo "=== what the module did to the host ==="
grep '^host: ' "$log"
if [ "$status" -ne 0 ]; then
  echo "run-demo: the scripted session failed (status $status)" >&2
fi
exit "$status"
