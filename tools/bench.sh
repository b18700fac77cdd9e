#!/bin/sh
# Benchmarks of the console link: builds what it needs (natively, and the
# Windows build for the runs under Wine), runs kx-bench and prints one
# Markdown table per measurement: the median of the runs with their range.
# The same goes to build/bench-results/bench.md and bench.json.
#
#   tools/bench.sh [--quick] [--no-wine] [--no-build] [--bin DIR] [--windows-bin DIR]
#                  [--out DIR] [kx-bench options: --runs N --trials N --only LIST ...]
#
#   --quick            one short run of everything, natively (under a minute)
#   --no-wine          leave out the runs under Wine
#   --wine             include them with --quick too
#   --no-build         use what is built; do not run cmake
#   --bin DIR          the native programs (default build/native/bin)
#   --windows-bin DIR  the Windows programs (default build/windows/bin)
#   --out DIR          where bench.md and bench.json go (default build/bench-results)
# `build/native/bin/kx-bench --help` lists the options passed on.
set -eu
cd "$(dirname "$0")/.."
export WINEPREFIX="${WINEPREFIX:-${HOME:-/tmp}/.wine-kx}"

quick=no wine=auto build=yes
bin=build/native/bin
winbin=build/windows/bin
out=build/bench-results
pass=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=yes ;;
    --no-wine) wine=no ;;
    --wine) wine=yes ;;
    --no-build) build=no ;;
    --bin) bin=$2; shift ;;
    --windows-bin) winbin=$2; shift ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) pass="$pass $1" ;;
  esac
  shift
done
if [ "$wine" = auto ]; then
  if [ "$quick" = yes ]; then wine=no; else wine=yes; fi
fi
if [ "$wine" = yes ] && ! command -v wine >/dev/null 2>&1; then
  echo "bench: wine is not installed; measuring natively only" >&2
  wine=no
fi

native_targets="kx-host kx_extension kx_probe_module kx_heap_counter kx_bench_echo vcom_worker_bench kx-bench"
windows_targets="kx-host kx_extension kx_probe_module kx_bench_echo vcom_worker_bench"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
if [ "$build" = yes ]; then
  [ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
  # shellcheck disable=SC2086
  cmake --build --preset native -j "$jobs" --target $native_targets >/dev/null
  if [ "$wine" = yes ]; then
    [ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
    # shellcheck disable=SC2086
    cmake --build --preset windows -j "$jobs" --target $windows_targets >/dev/null
  fi
fi
bin=$(cd "$bin" && pwd)
# kx-bench's own options hold no blanks.
# shellcheck disable=SC2086
set -- --bin "$bin" $pass
if [ "$wine" = yes ]; then
  for f in kx-host.exe kx_extension.dll kx_probe_module.dll kx_bench_echo.exe vcom_worker_bench.exe; do
    if [ ! -f "$winbin/$f" ]; then
      echo "bench: $winbin/$f is missing (build the windows preset); measuring natively only" >&2
      wine=no
    fi
  done
fi
if [ "$wine" = yes ]; then
  winbin=$(cd "$winbin" && pwd)
  set -- --windows-bin "$winbin" --wine-prefix "$WINEPREFIX" "$@"
  # As cmake/wine-run.sh: quiet, headless, code page 1252; a new prefix is
  # made first, and one Wine server serves all the runs (it ends by itself
  # a minute after the last).
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 LANG=C.UTF-8
  [ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
  wineserver -p 60 </dev/null >/dev/null 2>&1 || true
fi
[ "$quick" = yes ] && set -- --quick "$@"
mkdir -p "$out"
exec "$bin/kx-bench" "$@" --json "$out/bench.json" --markdown "$out/bench.md"
