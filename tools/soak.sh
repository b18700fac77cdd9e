#!/bin/sh
# The fault suite's long variants, which the default test run keeps short:
# the flood from a console that never reads for 30 s instead of 6, 1000
# lives of the module in one process instead of 100, and every fault case
# over TCP several times in a row. Not part of tools/test-all.sh.
#
# Usage: tools/soak.sh [native|asan] [repeats]
#   KX_FAULT_FLOOD_SECONDS, KX_FAULT_LIFECYCLE_ROUNDS override the lengths.
set -eu
cd "$(dirname "$0")/.."
preset=${1:-native}
repeats=${2:-3}
case "$preset" in
  native|asan) ;;
  *) echo "usage: tools/soak.sh [native|asan] [repeats]" >&2; exit 2 ;;
esac
export KX_FAULT_FLOOD_SECONDS="${KX_FAULT_FLOOD_SECONDS:-30}"
export KX_FAULT_LIFECYCLE_ROUNDS="${KX_FAULT_LIFECYCLE_ROUNDS:-1000}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc 2>/dev/null || echo 2)" \
  --target kx_fault_tests kx_module_lifecycle_tests kx-host kx_extension
bin=build/$preset/bin

echo "=== $preset: the module's life, $KX_FAULT_LIFECYCLE_ROUNDS rounds in one process ==="
log=$(mktemp "${TMPDIR:-/tmp}/kx-soak.XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
"$bin/kx_module_lifecycle_tests" >"$log" 2>&1 || status=$?
grep -v -e '^VComPlus' -e '^lifecycle round' -e '^host: ' "$log" || true
[ "$status" = 0 ] || exit "$status"
echo "=== $preset: every fault case over TCP, $repeats times, the flood for $KX_FAULT_FLOOD_SECONDS s ==="
"$bin/kx_fault_tests" --gtest_repeat="$repeats" --gtest_brief=1
if [ "$preset" = native ] && [ -x "$bin/kx_fault_wine_tests" ]; then
  echo "=== the reset, close and garbage cases on the Windows build under Wine, $repeats times ==="
  "$bin/kx_fault_wine_tests" --gtest_repeat="$repeats" --gtest_brief=1 || {
    status=$?
    # 77: the Windows build is not there (cmake --preset windows && cmake --build --preset windows).
    [ "$status" = 77 ] || exit "$status"
  }
fi
echo "=== soak passed ($preset) ==="
