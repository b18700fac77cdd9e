#!/bin/sh
# Installs what a fresh Debian machine lacks for building and testing:
# CMake, Ninja, the compilers (GCC, clang with its sanitizer and fuzzer
# runtimes, mingw-w64), GoogleTest, CLI11, nlohmann-json (the benchmark
# writes and checks its JSON with it), Wine, ncurses, tshark (the console
# link's dissector is tested with it), clang-format (tools/format.sh)
# and what the package check uses (dpkg-dev for the .deb's dependencies,
# objdump and strings from binutils). Installs nothing that is already there.
set -eu
packages="cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 libncurses-dev binutils
  libcli11-dev nlohmann-json3-dev dpkg-dev tshark clang-format"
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
