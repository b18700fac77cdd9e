#!/bin/sh
# Builds the release packages and checks them as a user receives them: the
# files each holds (the Wireshark dissector where Wireshark looks for it),
# lintian on the .deb (no error, no warning), the ZIP's README.txt (CRLF, for
# the person who unpacked it), then the programs run from the unpacked files
# (the .deb unpacked into a scratch root, the ZIP into a folder run under
# Wine): --version of each, kx-inspect on the installed module, the module's
# exports, and a short kx-host + kx-console session on a free port.
# Usage: tools/check-packages.sh [--from-test-builds] [linux] [windows]
# (default: both). --from-test-builds packs the trees of the native and
# windows presets instead of building the release presets again: they are
# the same release build with the tests besides, and the tests install
# nothing, so the packages hold the same files (tools/test-all.sh uses it
# after building those presets).
set -eu
cd "$(dirname "$0")/.."
jobs=${KX_JOBS:-$(nproc 2>/dev/null || echo 2)}
from_test_builds=no
if [ "${1:-}" = --from-test-builds ]; then from_test_builds=yes; shift; fi
targets=${*:-"linux windows"}
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-packages.XXXXXX")
host_pid=""
finish() {
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; fi
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

fail() { echo "check-packages: FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# packed_from TEST_PRESET: what the step heading adds about the tree packed.
packed_from() {
  if [ "$from_test_builds" = yes ]; then echo ", packed from build/$1"; fi
}

# make_packages PRESET TEST_PRESET GENERATORS: builds a release preset (or,
# with --from-test-builds, the test preset's tree) and makes its packages in
# $tree; the version is the one the build took from the project.
make_packages() {
  preset=$1 test_preset=$2 generators=$3
  if [ "$from_test_builds" = yes ]; then
    tree=build/$test_preset
    [ -f "$tree/CPackConfig.cmake" ] || fail "$tree is not configured (run the $test_preset preset first)"
    cmake --build "$tree" -j "$jobs" >/dev/null
    rm -f "$tree"/kx-extension[-_]*
    cpack -G "$generators" --config "$tree/CPackConfig.cmake" -B "$tree" >/dev/null
  else
    tree=build/$preset
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" >/dev/null
    rm -f "$tree"/kx-extension[-_]*
    cpack --preset "$preset" >/dev/null
  fi
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
  [ -n "$version" ] || fail "no project version in $tree"
}

# expect_listing LISTING PATH...: every path is in the listing.
expect_listing() {
  listing=$1; shift
  for path in "$@"; do
    grep -qx -- "$path" "$listing" || { cat "$listing"; fail "the package lacks $path"; }
  done
}

# expect_output FILE TEXT...: every text is a line of the file, or part of one.
expect_output() {
  file=$1; shift
  for text in "$@"; do
    tr -d '\r' <"$file" | grep -qF -- "$text" || { cat "$file"; fail "missing in the output: $text"; }
  done
}

# session RUNNER BIN EXE: kx-host from BIN with its default module on a free
# port, and kx-console's script on it; RUNNER runs the programs (empty
# natively, wine for Windows), EXE is their file suffix.
session() {
  runner=$1 bin=$2 exe=$3
  port=$($runner "$bin/kx-console$exe" --free-port | tr -d '\r')
  mkfifo "$work/host-input"
  KX_CONSOLE_PORT=$port $runner "$bin/kx-host$exe" <"$work/host-input" >"$work/host.log" 2>&1 &
  host_pid=$!
  exec 3>"$work/host-input"
  tries=0
  until grep -q '^host: ready' "$work/host.log"; do
    kill -0 "$host_pid" 2>/dev/null || { cat "$work/host.log"; fail "kx-host ended before it was ready"; }
    [ "$tries" -lt 600 ] || { cat "$work/host.log"; fail "kx-host not ready within 60 s"; }
    tries=$((tries + 1)); sleep 0.1
  done
  echo "channels 8" >&3
  status=0
  $runner "$bin/kx-console$exe" --port "$port" --trace --script - >"$work/console.log" 2>&1 <<'SCRIPT' || status=$?
expect linked within 10000
expect lamp Stop on within 5000
expect markers 8 within 5000
tap Start
expect lamp Start on within 3000
locate-marker 2
expect current-marker 2 within 3000
tap Stop
expect lamp Stop on within 3000
SCRIPT
  echo quit >&3; exec 3>&-
  tries=0
  while kill -0 "$host_pid" 2>/dev/null; do
    [ "$tries" -lt 300 ] || fail "kx-host still running 30 s after quit"
    tries=$((tries + 1)); sleep 0.1
  done
  host_status=0; wait "$host_pid" || host_status=$?
  host_pid=""
  rm -f "$work/host-input"
  [ "$status" -eq 0 ] || { cat "$work/console.log" "$work/host.log"; fail "the console's script failed ($status)"; }
  [ "$host_status" -eq 0 ] || { cat "$work/host.log"; fail "kx-host ended with status $host_status"; }
  expect_output "$work/console.log" "-> KeyPress" "<- LampOn" "script passed"
  expect_output "$work/host.log" 'host: command "Transport" "Start"' 'host: command "Transport" "Stop"' 'host: shut down'
  echo "session: $(grep -c . "$work/console.log") console lines, $(grep -c '^host: ' "$work/host.log") host lines"
}

# check_programs RUNNER BIN EXE MODULE: --version of each program and
# kx-inspect on the module it finds by itself.
check_programs() {
  runner=$1 bin=$2 exe=$3 module=$4
  for program in kx-host kx-console kx-inspect; do
    answer=$($runner "$bin/$program$exe" --version | tr -d '\r')
    [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"
  done
  $runner "$bin/kx-inspect$exe" >"$work/inspect.log" 2>&1 || { cat "$work/inspect.log"; fail "kx-inspect failed"; }
  expect_output "$work/inspect.log" "$module" 'name: "Halvorn KX Extension"' "version: \"$version\"" 'name: "VComPlus Qel"'
  echo "programs answer --version $version; kx-inspect found $module"
}

check_linux() {
  step "Linux packages (release-linux$(packed_from native))"
  make_packages release-linux native "DEB;TGZ"
  deb=$(ls "$tree"/kx-extension_"$version"_*.deb)
  tgz=$(ls "$tree"/kx-extension-"$version"-*.tar.gz)
  [ "$(dpkg-deb -f "$deb" Package)" = kx-extension ] || fail "$deb: wrong package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
  # What the .deb depends on is there on this machine, as apt would need it.
  for dep in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g'); do
    dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "install ok installed" || fail "$deb depends on $dep, which is not installed"
  done
  dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/deb.list"
  arch_lib=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  deb_module=$arch_lib/kx-extension/kx_extension.so
  dissector=$arch_lib/wireshark/plugins/kx.lua
  docs=/usr/share/doc/kx-extension
  set -- /usr/bin/kx-host /usr/bin/kx-console /usr/bin/kx-inspect "$deb_module" "$dissector" \
    $docs/README.md $docs/copyright $docs/changelog.gz /usr/share/man/man1/kx-host.1.gz \
    /usr/share/man/man1/kx-console.1.gz /usr/share/man/man1/kx-inspect.1.gz
  expect_listing "$work/deb.list" "$@"
  top=$(basename "$tgz" .tar.gz)
  tar tzf "$tgz" | sed "s|^$top||" >"$work/tgz.list"
  expect_listing "$work/tgz.list" $(printf '%s\n' "$@" | sed 's|^/usr||')
  for page in kx-host kx-console kx-inspect; do
    grep -q "kx-extension $version" "$tree/man/$page.1" || fail "$page.1 lacks the version"
  done
  echo "$(basename "$deb") and $(basename "$tgz") hold the programs, the module, the dissector, the documents and the manual pages"

  step "lintian on the .deb"
  command -v lintian >/dev/null || fail "lintian is missing (tools/install-deps.sh installs it)"
  lintian_status=0
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
  grep -v '^running with root privileges' "$work/lintian.log" >&2 || true
  [ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings in $(basename "$deb")"
  echo "lintian: no error, no warning"

  step "the .deb unpacked into a scratch root"
  root="$work/root"
  dpkg -x "$deb" "$root"
  # The changelog's newest entry is this version.
  gzip -dc "$root$docs/changelog.gz" >"$work/changelog"
  changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$changelog_version" = "$version" ] ||
    fail "the changelog's newest entry is $changelog_version, not $version (add one to packaging/debian/changelog)"
  # The dissector is where this machine's Wireshark reads its global Lua
  # plugins, and tshark loads it from the package.
  if command -v tshark >/dev/null; then
    plugins=$(tshark -G folders 2>/dev/null | sed -n 's/^Global Lua Plugins:[[:space:]]*//p')
    [ "$plugins/kx.lua" = "$dissector" ] || fail "the dissector is $dissector, but tshark reads its Lua plugins from $plugins"
    tshark -G protocols -X lua_script:"$root$dissector" 2>"$work/tshark.log" | awk -F '\t' '$3 == "kx"' | grep -q . ||
      { cat "$work/tshark.log"; fail "tshark does not load the packaged dissector"; }
    echo "dissector: $dissector, tshark's global Lua plugin folder, loads in tshark"
  fi
  check_programs "" "$root/usr/bin" "" "$root$deb_module"
  tests/module/check_exports.sh "$root$deb_module" objdump
  session "" "$root/usr/bin" ""
}

check_windows() {
  step "Windows package (release-windows$(packed_from windows))"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 LANG=C.UTF-8
  export WINEPREFIX="${WINEPREFIX:-${HOME:-/tmp}/.wine-kx}"
  unset DISPLAY
  make_packages release-windows windows ZIP
  zip=$(ls "$tree"/kx-extension-"$version"-win64.zip)
  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$OLDPWD/$zip")
  top="$work/zip/$(basename "$zip" .zip)"
  (cd "$top" && find . -type f | sed 's|^\./||' | sort) >"$work/zip.list"
  expect_listing "$work/zip.list" kx_extension.dll kx-host.exe kx-console.exe kx-inspect.exe kx.lua README.txt \
    COPYRIGHT.txt
  echo "$(basename "$zip") holds $(tr '\n' ' ' <"$work/zip.list")"
  # README.txt is the ZIP's own, for Windows: every line ends in CR LF, it
  # names the version and each file, and says where kx.lua goes.
  readme="$top/README.txt"
  [ "$(grep -c . "$readme")" -gt 0 ] || fail "README.txt is empty"
  [ "$(grep -c "$(printf '\r')\$" "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
  expect_output "$readme" "$version" 'kx-host.exe' 'kx-console.exe --monitor' 'kx-inspect.exe' 'kx_extension.dll' \
    'COPYRIGHT.txt' 'copy kx.lua into' '%APPDATA%\Wireshark\plugins'
  ! grep -q '^## ' "$readme" || fail "README.txt is the source README, not the ZIP's"
  [ "$(grep -c "$(printf '\r')\$" "$top/COPYRIGHT.txt")" -eq "$(wc -l <"$top/COPYRIGHT.txt")" ] ||
    fail "COPYRIGHT.txt has lines without CR LF"
  # The runtime linked into every binary is named with its licence.
  expect_output "$top/COPYRIGHT.txt" 'winpthreads' 'Permission is hereby granted' 'Lockless Inc.'
  echo "README.txt: CR LF line ends, the files and where kx.lua goes"
  tests/module/check_exports.sh "$top/kx_extension.dll" x86_64-w64-mingw32-objdump
  wineserver -p >/dev/null 2>&1 </dev/null || true
  check_programs wine "$top" .exe 'kx_extension.dll'
  session wine "$top" .exe
}

for target in $targets; do
  case $target in
    linux) check_linux ;;
    windows) check_windows ;;
    *) fail "unknown target $target (linux, windows)" ;;
  esac
done
echo "=== packages checked: $targets ==="
