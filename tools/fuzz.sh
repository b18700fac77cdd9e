#!/bin/sh
# A long fuzzing campaign over the libFuzzer targets of the fuzz preset, on
# all cores by default.
#
# Usage: tools/fuzz.sh [--minutes M | --seconds S] [--workers W] [--out DIR]
#                      [--no-build] [target ...]
#
#   --minutes, --seconds  length of the whole campaign (default 20 minutes)
#   --workers             fuzzing processes at once (default: every core)
#   --out                 campaign directory (default build/fuzz/campaign-<time>)
#   --no-build            use the fuzz build as it is
#   target                only these targets (default: all; names as in
#                         build/fuzz/fuzz/targets.tsv, e.g. kx_text_fuzz)
#
# The targets run one after another, each with libFuzzer's -jobs/-workers
# on all workers, for a share of the campaign by its weight (targets with
# costlier inputs weigh more; see cmake/KxFuzz.cmake), on a corpus copied
# from the build tree's and with the flags of its CTest run (dictionary,
# input length, leak check, time-out). Afterwards each corpus is merged to
# its smallest form (<out>/<target>/merged) and its new inputs go back into
# the build tree's corpus. Crashes, leaks and time-outs are kept in <out>/<target>/crashes,
# each printed with the command that reproduces it. The closing table shows
# per target the inputs run, inputs per second (in all and per worker), the
# coverage (edges) of the merged corpus and the failures found. The exit
# status is 1 when anything failed.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=1200
workers=$(nproc 2>/dev/null || echo 2)
out=""
build=yes
usage() { sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) [ $# -ge 2 ] || usage; seconds=$(($2 * 60)); shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --workers) [ $# -ge 2 ] || usage; workers=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --no-build) build=no; shift ;;
    -h|--help) usage 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
case "$seconds$workers" in
  *[!0-9]*) echo "fuzz.sh: --seconds, --minutes and --workers take whole numbers" >&2; exit 2 ;;
esac
if [ "$seconds" -lt 10 ] || [ "$workers" -lt 1 ]; then
  echo "fuzz.sh: the campaign needs at least 10 seconds and 1 worker" >&2
  exit 2
fi

if [ "$build" = yes ]; then
  echo "building the fuzz preset ..."
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$workers" >/dev/null
fi
build_dir=$root/build/fuzz
manifest=$build_dir/fuzz/targets.tsv
if [ ! -f "$manifest" ]; then
  echo "fuzz.sh: no $manifest; build the fuzz preset first (cmake --preset fuzz)" >&2
  exit 1
fi
# The corpora of the build tree: seeds copied and written as for CTest.
ctest --test-dir "$build_dir" -R '(_corpus|_seeds)$' >/dev/null

targets=$(cut -f1 "$manifest")
if [ $# -gt 0 ]; then
  for name in "$@"; do
    if ! printf '%s\n' "$targets" | grep -qx "$name"; then
      echo "fuzz.sh: no target $name; there are: $(echo $targets)" >&2
      exit 2
    fi
  done
  targets=$*
fi
count=$(printf '%s\n' $targets | wc -l)

[ -n "$out" ] || out=$build_dir/campaign-$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$out"
out=$(cd "$out" && pwd)

field() { awk -F '\t' -v n="$1" -v f="$2" '$1 == n { print $f }' "$manifest"; }

# The targets run one after another, each on all workers, for a share of
# the campaign by its weight.
total_weight=0
for name in $targets; do total_weight=$((total_weight + $(field "$name" 5))); done
echo "campaign: $count targets one after another on $workers workers, $seconds s in all, in $out"

for name in $targets; do
  binary=$(field "$name" 2); corpus=$(field "$name" 3); flags=$(field "$name" 4)
  t=$(( seconds * $(field "$name" 5) / total_weight ))
  dir=$out/$name
  mkdir -p "$dir/corpus" "$dir/crashes" "$dir/logs"
  cp "$corpus"/* "$dir/corpus/" 2>/dev/null || true
  echo "$workers $t" >"$dir/plan"
  echo "  $name: $workers worker(s) for $t s"
  # shellcheck disable=SC2086 # flags are separate words
  (cd "$dir/logs" && "$binary" $flags -jobs="$workers" -workers="$workers" -max_total_time="$t" \
     -print_final_stats=1 -artifact_prefix="$dir/crashes/" "$dir/corpus" >"$dir/logs/run.log" 2>&1) || true
done

echo "merging corpora ..."
failed=0
table=$out/summary.txt
printf '%-26s %7s %7s %12s %10s %15s %9s %7s %8s\n' target workers seconds inputs inputs/s inputs/s/worker coverage corpus failures >"$table"
for name in $targets; do
  dir=$out/$name
  binary=$(field "$name" 2); corpus=$(field "$name" 3); flags=$(field "$name" 4)
  read -r w t <"$dir/plan"
  inputs=$(cat "$dir"/logs/fuzz-*.log 2>/dev/null | awk '/^stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }')
  rm -rf "$dir/merged"; mkdir -p "$dir/merged"
  # shellcheck disable=SC2086
  "$binary" $flags -merge=1 "$dir/merged" "$dir/corpus" >"$dir/logs/merge.log" 2>&1 || true
  # shellcheck disable=SC2086
  "$binary" $flags -merge=1 "$corpus" "$dir/merged" >"$dir/logs/merge-back.log" 2>&1 || true
  # The merge into the empty directory counts the edges the corpus covers.
  coverage=$(awk '/^MERGE-OUTER: .* new coverage edges/ { c = $(NF - 3) } END { print c + 0 }' "$dir/logs/merge.log")
  corpus_size=$(ls "$dir/merged" | wc -l)
  failures=$(ls "$dir/crashes" | grep -c -E '^(crash|leak|timeout|oom)-' || true)
  rate=$(( inputs / t ))
  printf '%-26s %7s %7s %12s %10s %15s %9s %7s %8s\n' "$name" "$w" "$t" "$inputs" "$rate" $(( rate / w )) \
    "$coverage" "$corpus_size" "$failures" >>"$table"
  if [ "$failures" -gt 0 ]; then
    failed=1
    for artifact in "$dir"/crashes/*; do
      case "$(basename "$artifact")" in crash-*|leak-*|timeout-*|oom-*) ;; *) continue ;; esac
      echo "$name: $(basename "$artifact"); reproduce with:"
      echo "  $binary $flags $artifact"
    done
  fi
done
echo
cat "$table"
echo "(logs, corpora and crashes in $out)"
exit $failed
