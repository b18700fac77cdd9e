#!/bin/sh
# The main job: builds the module natively and shows what it publishes to a
# host. Installs missing packages first.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" --target kx-inspect kx_extension >/dev/null
exec build/native/bin/kx-inspect build/native/bin/kx_extension.so
