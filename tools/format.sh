#!/bin/sh
# Formats the C++ sources with clang-format and the .clang-format at the
# root of the tree.
#
# Usage: tools/format.sh [--check] [file ...]
#
#   (no option)  rewrite the files in place
#   --check      change nothing; list the files whose formatting differs
#   file         only these files (default: every tracked .cpp and .h)
#
# Exit status: 0 when done (or, with --check, when every file is formatted),
# 1 when --check found files that differ, 2 on a usage error, a missing file
# or a missing clang-format (CLANG_FORMAT names another one). Line breaks and
# alignment differ between clang-format versions; the tree is formatted with
# clang-format 14.
set -eu
start=$(pwd)
cd "$(dirname "$0")/.."

usage() {
  sed -n '5,9s/^# \{0,1\}//p' "$0"
}

check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "format.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done

formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  for candidate in clang-format clang-format-14; do
    if command -v "$candidate" >/dev/null 2>&1; then
      formatter=$candidate
      break
    fi
  done
fi
if [ -z "$formatter" ] || ! command -v "$formatter" >/dev/null 2>&1; then
  echo "format.sh: clang-format not found (install it with tools/install-deps.sh, or set CLANG_FORMAT)" >&2
  exit 2
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if [ $# -gt 0 ]; then
  for f in "$@"; do
    # Names given are read from where the tool was started.
    case "$f" in
      /*) ;;
      *) f="$start/$f" ;;
    esac
    if [ ! -f "$f" ]; then
      echo "format.sh: no such file: $f" >&2
      exit 2
    fi
    printf '%s\n' "$f" >>"$list"
  done
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -- '*.cpp' '*.h' >"$list"
else
  # A copy of the tree without its history: the same sources by name.
  find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort >"$list"
fi

if [ "$check" = 0 ]; then
  # Only files that change are written, so their time stamps (and builds) stay.
  changed=0
  while IFS= read -r f; do
    if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
      "$formatter" --style=file -i "$f"
      changed=$((changed + 1))
    fi
  done <"$list"
  echo "format.sh: $changed of $(wc -l <"$list" | tr -d ' ') files reformatted"
  exit 0
fi

differ=0
while IFS= read -r f; do
  if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=$((differ + 1))
  fi
done <"$list"
if [ "$differ" -gt 0 ]; then
  echo "format.sh: $differ of $(wc -l <"$list" | tr -d ' ') files are not formatted; tools/format.sh rewrites them" >&2
  exit 1
fi
echo "format.sh: all $(wc -l <"$list" | tr -d ' ') files are formatted"
