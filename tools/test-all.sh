#!/bin/sh
# Runs every test: native, address+undefined sanitizers, thread sanitizer,
# the Windows build under Wine, and the bounded fuzz runs. Installs missing
# packages first. Usage: tools/test-all.sh [preset ...]
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
presets=${*:-"native asan tsan windows fuzz"}
for preset in $presets; do
  echo "=== $preset ==="
  if [ "$preset" = windows ]; then
    # Keep one Wine prefix server alive for the whole run: each test
    # program then starts in well under a second.
    export WINEPREFIX="${WINEPREFIX:-${HOME:-/tmp}/.wine-kx}"
    WINEDEBUG=-all cmake/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
echo "=== all test runs passed: $presets ==="
