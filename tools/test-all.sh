#!/bin/sh
# Runs every test: the Windows build under Wine, native, address+undefined
# sanitizers, thread sanitizer, the bounded fuzz runs, a build with the Unix
# Makefiles generator installed into a scratch prefix and checked there
# (tools/check-install.sh), and the release packages built and checked from
# their installed files (tools/check-packages.sh). Installs every missing
# package first (tools/install-deps.sh --all).
# Usage: tools/test-all.sh [preset ...]   (presets, "make" and "packages")
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh --all
# KX_JOBS limits the parallel jobs on a shared machine (default: every core).
jobs=${KX_JOBS:-$(nproc 2>/dev/null || echo 2)}
export KX_JOBS="$jobs"
# The Windows build comes first: the native end-to-end tests also drive its
# kx-host.exe and kx_extension.dll under Wine.
presets=${*:-"windows native asan tsan fuzz make packages"}
# One Wine prefix for the whole run, its server kept alive so that each
# Windows program starts in well under a second.
export WINEPREFIX="${WINEPREFIX:-${HOME:-/tmp}/.wine-kx}"
# The server and the prefix's services start here, apart from any test's
# pipes (the native end-to-end test under Wine runs Wine with pipes too).
cmake/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true
wine_started=yes
for preset in $presets; do
  echo "=== $preset ==="
  if [ "$preset" = packages ]; then
    # The release packages hold what the native and windows presets built;
    # when this run built both, they are packed from those trees.
    case " $presets " in
      *" native "*" windows "*|*" windows "*" native "*) tools/check-packages.sh --from-test-builds ;;
      *) tools/check-packages.sh ;;
    esac
    continue
  fi
  if [ "$preset" = make ]; then
    # CMake's default generator, which makes no output folders by itself:
    # a Release build without tests, installed and checked.
    cmake --preset make >/dev/null
    cmake --build --preset make -j "$jobs" >/dev/null
    tools/check-install.sh build/make
    continue
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
if [ "$wine_started" = yes ]; then wineserver -k 2>/dev/null || true; fi
echo "=== all test runs passed: $presets ==="
