#!/bin/sh
# tools/bench.sh --quick on the built programs runs to the end and writes
# valid JSON with its tables.
#   bench_quick_test.sh SOURCE_DIR BIN_DIR OUT_DIR
set -eu
source_dir=$1 bin=$2 out=$3
rm -rf "$out"
sh "$source_dir/tools/bench.sh" --quick --no-build --no-wine --bin "$bin" --out "$out"
"$bin/kx-bench" --check-json "$out/bench.json"
test -s "$out/bench.md"
