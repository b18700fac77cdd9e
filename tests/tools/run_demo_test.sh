#!/bin/sh
# tools/run-demo.sh as a user meets it, on the programs of this build
# (--programs, so nothing is built): --help and a wrong option; the scripted
# session without a terminal, with absolute paths and a folder of its own
# for each run; a failed stage showing its log's end and path; and no
# temporary folder, half-written file or host left when the script is killed
# through a pipe or by a signal.
# Usage: run_demo_test.sh SOURCE_DIR BIN_DIR
set -u
demo=$1/tools/run-demo.sh bin=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-run-demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }
mkdir "$work/tmp" "$work/logs" "$work/elsewhere"

# demo: the script from another folder, its temporary folder in
# $work/tmp, its runs in $work/logs, no terminal.
demo() { (cd "$work/elsewhere" && env TMPDIR="$work/tmp" sh "$demo" --programs "$bin" --logs "$work/logs" </dev/null); }

# clean WHAT: nothing is left behind: the temporary folder, FILE.part files,
# a host still running (a host left over keeps the run's log open).
clean() {
  [ -z "$(ls -A "$work/tmp")" ] || fail "$1: temporary files left: $(ls -A "$work/tmp")"
  parts=$(find "$work/logs" -name '*.part')
  [ -z "$parts" ] || fail "$1: half-written files left: $parts"
  for pid in $(pgrep -f -- "$bin/kx-host" || true); do
    if find "/proc/$pid/fd" -lname "$work/*" 2>/dev/null | grep -q .; then fail "$1: kx-host $pid still runs"; fi
  done
}

# --help explains the script; a wrong option is a usage error.
sh "$demo" --help >"$work/help" 2>&1 || fail "--help failed"
for text in "Usage: tools/run-demo.sh" "--programs DIR" "--logs DIR" "KX_JOBS" "build/demo/logs" "Exit status"; do
  grep -qF -- "$text" "$work/help" || fail "--help lacks '$text'"
done
status=0
sh "$demo" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a wrong option ends with status $status, not 2"

# Two scripted sessions: each passes, prints absolute paths that exist from
# any folder, and keeps its files in a folder of its own.
for round in 1 2; do
  status=0
  demo >"$work/out$round" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$work/out$round"; fail "run $round ended with status $status"; }
  grep -q "script passed" "$work/out$round" || { cat "$work/out$round"; fail "run $round: no 'script passed'"; }
  grep -q '^host: command "Transport" "Start"' "$work/out$round" || fail "run $round: no host lines"
  folder=$(sed -n 's/^run-demo: this run.s files are in \(.*\):$/\1/p' "$work/out$round")
  case $folder in /*) ;; *) cat "$work/out$round"; fail "run $round: the files' folder '$folder' is not absolute" ;; esac
  for file in kx-host.log kx-console.trace kx-console.pcap; do
    [ -s "$folder/$file" ] || fail "run $round: $folder/$file is missing"
  done
  echo "$folder" >>"$work/folders"
  clean "run $round"
done
[ "$(sort -u "$work/folders" | wc -l)" -eq 2 ] || fail "the two runs share a folder: $(cat "$work/folders")"
[ "$(readlink -f "$work/logs/latest")" = "$(readlink -f "$folder")" ] || fail "latest is not the newest run"

# Killed through a pipe: the reader goes after a few lines, early and late.
for lines in 2 12; do
  demo 2>"$work/pipe-err" | head -n "$lines" >/dev/null
  grep -q "stopped by signal 13" "$work/pipe-err" || { cat "$work/pipe-err"; fail "no word on the pipe's close ($lines lines)"; }
  clean "a pipe closed after $lines lines"
done

# Stopped by TERM and HUP while the session runs.
for signal in TERM HUP; do
  rm -f "$work/logs/latest"
  # The background subshell becomes the script, so that the signal reaches it.
  (cd "$work/elsewhere" && exec env TMPDIR="$work/tmp" sh "$demo" --programs "$bin" --logs "$work/logs" \
    </dev/null >"$work/signal-out" 2>&1) &
  pid=$!
  tries=0
  until grep -qs '^host: ready' "$work/logs/latest/kx-host.log"; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || fail "the host did not start ($signal)"
    sleep 0.05
  done
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  case $signal in TERM) expected=143 ;; HUP) expected=129 ;; esac
  [ "$status" -eq "$expected" ] || { cat "$work/signal-out"; fail "$signal: status $status, not $expected"; }
  clean "$signal"
done

# A failed stage shows the end of its log and the log's absolute path. A
# cmake that fails stands in for a broken build (nothing is configured).
mkdir "$work/fake"
cat >"$work/fake/cmake" <<'EOF'
#!/bin/sh
echo "first line of the configure"
echo "CMake Error: the last line of the configure" >&2
exit 1
EOF
chmod +x "$work/fake/cmake"
status=0
(cd "$work/elsewhere" && PATH="$work/fake:$PATH" TMPDIR="$work/tmp" sh "$demo" --logs "$work/logs" </dev/null) \
  >"$work/fail-out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/fail-out"; fail "a failed configure ends with status $status, not 1"; }
grep -q "the configure failed" "$work/fail-out" || { cat "$work/fail-out"; fail "no word on the failed configure"; }
grep -q "CMake Error: the last line of the configure" "$work/fail-out" || fail "the log's end is not shown"
log=$(sed -n 's/^run-demo: the whole log: //p' "$work/fail-out")
case $log in /*) [ -f "$log" ] || fail "the log $log does not exist" ;; *) fail "the log's path '$log' is not absolute" ;; esac
clean "a failed configure"
echo "run-demo: help, two scripted runs, pipe and signal stops, a failed stage: passed"
