# Shell helpers for the tests that run kx-host and kx-console as programs;
# sourced. Needs $work (a scratch folder), $host, $module and $console.
#   start_host        kx-host with the module on a free port ($port), its
#                     output in $work/host.log, commands on descriptor 3
#   stop_host         quit it and wait for it
#   fail MESSAGE      print FAIL and exit 1

fail() { echo "FAIL: $*"; exit 1; }

host_pid=""
start_host() {
  port=$("$console" --free-port) || fail "no free port"
  rm -f "$work/host-input"
  mkfifo "$work/host-input"
  KX_CONSOLE_PORT=$port "$host" --module "$module" --idle-ms 5 <"$work/host-input" >"$work/host.log" 2>&1 &
  host_pid=$!
  exec 3>"$work/host-input"
  tries=0
  until grep -q '^host: ready' "$work/host.log"; do
    kill -0 "$host_pid" 2>/dev/null || { cat "$work/host.log"; fail "kx-host ended"; }
    [ "$tries" -lt 300 ] || { cat "$work/host.log"; fail "kx-host did not start"; }
    tries=$((tries + 1)); sleep 0.05
  done
  # The mixer announced, so that the module binds the channel meters.
  echo "channels 64" >&3
}

stop_host() {
  if [ -n "$host_pid" ]; then
    echo quit >&3 2>/dev/null || true
    exec 3>&-
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
  fi
}
