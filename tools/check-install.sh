#!/bin/sh
# Installs a built Linux tree into a scratch prefix (cmake --install) and
# checks what a user gets there: every file in its place, the manual pages
# readable, and the installed programs finding the installed module.
# tools/test-all.sh runs it on the tree of the make preset (the Unix
# Makefiles generator), so that a build and install with CMake's default
# generator keep working.
# Usage: tools/check-install.sh BUILD_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: tools/check-install.sh BUILD_DIR" >&2; exit 2; }
tree=$1
[ -f "$tree/cmake_install.cmake" ] || { echo "check-install: $tree is no configured build tree" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check-install: FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$tree" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
# The module and the dissector go into Debian's library folder of the
# architecture (lib/x86_64-linux-gnu).
arch_lib=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

module=$prefix/$arch_lib/kx-extension/kx_extension.so
for file in bin/kx-host bin/kx-console bin/kx-inspect "$arch_lib/kx-extension/kx_extension.so" \
  "$arch_lib/wireshark/plugins/kx.lua" share/doc/kx-extension/README.md share/doc/kx-extension/copyright \
  share/doc/kx-extension/changelog.gz share/man/man1/kx-host.1.gz share/man/man1/kx-console.1.gz \
  share/man/man1/kx-inspect.1.gz; do
  [ -f "$prefix/$file" ] || { (cd "$prefix" && find . -type f); fail "the install lacks $file"; }
done
for page in kx-host kx-console kx-inspect; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH .*kx-extension $version" || fail "$page.1.gz is no manual page of $version"
done
for program in kx-host kx-console kx-inspect; do
  answer=$("$prefix/bin/$program" --version)
  [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"
done
# kx-inspect finds the module of the install by itself, from its own folder.
"$prefix/bin/kx-inspect" >"$work/inspect.log" 2>&1 || { cat "$work/inspect.log"; fail "the installed kx-inspect failed"; }
grep -qF "module: $module" "$work/inspect.log" || { cat "$work/inspect.log"; fail "kx-inspect did not take $module"; }
echo "check-install: $(find "$prefix" -type f | wc -l) files installed from $tree; the programs answer $version and find $arch_lib/kx-extension/kx_extension.so"
