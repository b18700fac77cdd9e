#!/bin/sh
# kx-console as a program where the terminal, signals and the command line
# decide: the screen in a pseudo-terminal (colours unless NO_COLOR, Ctrl-C
# ends with status 130, the top line names the module's address), terminals
# that cannot show the screen, a --duration run that never links, an
# unreadable script and a trace filter word, each with its one-line message
# and status. Nothing listens on the port it is given.
# Usage: console_program.sh KX_CONSOLE
set -u
console=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-console-program.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v script >/dev/null || { echo "SKIP: no script(1) for a pseudo-terminal"; exit 77; }
port=$("$console" --free-port) || fail "no free port"

# expect LABEL STATUS MESSAGE: the last run's status and a line of its output.
expect() {
  [ "$status" -eq "$2" ] || { cat -v "$work/out"; fail "$1: status $status, not $2"; }
  grep -qF -e "$3" "$work/out" || { cat -v "$work/out"; fail "$1: no \"$3\""; }
}

# The screen in a pseudo-terminal; Ctrl-C after a second.
on_screen() { # TERM, then environment assignments
  term=$1; shift
  (sleep 1; printf '\003') | env TERM="$term" "$@" timeout 20 script -qec "'$console' --port $port" /dev/null \
    >"$work/out" 2>&1
  status=$?
}
colours=$(printf '\033\\[3[0-7]m')
on_screen xterm-256color
expect "screen" 130 "disconnected from 127.0.0.1:$port (connection refused), retrying"
grep -q "$colours" "$work/out" || fail "screen: no colours without NO_COLOR"
on_screen xterm-256color NO_COLOR=1
expect "NO_COLOR" 130 "disconnected from 127.0.0.1:$port"
grep -q "$colours" "$work/out" && fail "NO_COLOR: the screen still has colours"
on_screen xterm-256color NO_COLOR=
grep -q "$colours" "$work/out" || fail "an empty NO_COLOR took the colours away"

for term in dumb no-such-terminal-here; do
  TERM=$term timeout 20 script -qec "'$console' --port $port" /dev/null </dev/null >"$work/out" 2>&1
  status=$?
  expect "TERM=$term" 1 "kx-console: the terminal \"$term\""
  [ "$(grep -c . "$work/out")" -eq 1 ] || { cat -v "$work/out"; fail "TERM=$term: more than one line"; }
done

"$console" --port "$port" --monitor --duration 300 >"$work/out" 2>&1
status=$?
expect "--duration without a link" 1 "kx-console: no link to 127.0.0.1:$port in 300 ms (connection refused)"

"$console" --script "$work/no-such-script.kxs" >"$work/out" 2>&1
status=$?
expect "unreadable script" 2 "kx-console: cannot read the script $work/no-such-script.kxs: No such file or directory"

"$console" --trace-filter KeyPress,-BaNaNa --monitor >"$work/out" 2>&1
status=$?
expect "trace filter" 2 'no message is called "BaNaNa"'

# Ctrl-C as a signal: the monitor and a script end with 130.
for mode in monitor script; do
  if [ "$mode" = monitor ]; then
    "$console" --port "$port" --monitor >"$work/out" 2>&1 &
  else
    printf 'wait 15000\n' >"$work/long.kxs"
    "$console" --port "$port" --script "$work/long.kxs" >"$work/out" 2>&1 &
  fi
  pid=$!
  tries=0
  until grep -q 'connecting to\|line 1: wait' "$work/out"; do
    [ "$tries" -lt 200 ] || { cat "$work/out"; fail "$mode did not start"; }
    tries=$((tries + 1)); sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 130 ] || { cat "$work/out"; fail "$mode after SIGINT: status $status, not 130"; }
done
echo "kx-console as a program: screen, terminals, signals and messages as documented"
