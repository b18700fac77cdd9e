#!/bin/sh
# Installs what a fresh Debian machine lacks, through apt-get (with sudo when
# not root). Installs nothing that is already there.
# Usage: tools/install-deps.sh [--demo | --all]   (--help explains)
set -eu

# What the demo builds with: the native build of kx-host, the module and
# kx-console, without the tests.
demo_packages="cmake ninja-build g++ libcli11-dev libncurses-dev"
# What every test run adds: make (CI builds once with Unix Makefiles), clang
# with its sanitizer and fuzzer runtimes, GoogleTest with GoogleMock (native
# packages, and the sources for the cross build), mingw-w64 and Wine for the
# Windows build and its tests, tshark (the console link's dissector is tested
# with it), nlohmann-json (the benchmark writes and checks its JSON with it),
# clang-format (tools/format.sh), clang-tidy (the clang_tidy test) and what
# the package check uses
# (dpkg-dev for the .deb's dependencies, binutils' objdump and strings,
# lintian).
test_packages="make clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 binutils
  nlohmann-json3-dev dpkg-dev tshark clang-format clang-tidy lintian"

usage() {
  cat <<EOF
Usage: tools/install-deps.sh [--demo | --all]

Installs the Debian packages that the project needs and this machine lacks,
with apt-get (through sudo when not run as root).

  --demo   only what tools/run-demo.sh needs to build the demo:
           $demo_packages
  --all    everything the tests, the Windows build and the package checks
           need besides (the default; tools/test-all.sh uses it)
  --help   print this help
EOF
}

packages="$demo_packages $test_packages"
case "${1:-}" in
  --demo) packages=$demo_packages ;;
  --all | "") ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -z "$missing" ]; then
  exit 0
fi
echo "install-deps: installing$missing"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
