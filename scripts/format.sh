#!/usr/bin/env bash
# Formats the C and C++ sources with clang-format 14 and the tree's .clang-format.
#   scripts/format.sh          rewrites every file that is not formatted
#   scripts/format.sh --check  changes nothing; lists the files that are not formatted and
#                              fails when there are any
# Files: every *.c, *.cpp and *.h that git knows of (the build folders are not sources).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || { echo "format.sh: $format is missing (scripts/deps.sh installs it)" >&2; exit 2; }
check=false
case ${1:-} in
  --check) check=true ;;
  '') ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
jobs=$(nproc)

files=$(git ls-files -- '*.c' '*.cpp' '*.h')
[ -n "$files" ] || { echo "format.sh: no sources found" >&2; exit 2; }
if ! $check; then
  printf '%s\n' "$files" | xargs -d '\n' -P "$jobs" -n 20 "$format" -i --style=file
  exit 0
fi
# One line for each file whose formatted text differs from what is on disk.
unformatted=$(printf '%s\n' "$files" | xargs -d '\n' -P "$jobs" -n 20 sh -c '
  for f; do "$0" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$format" | sort)
if [ -n "$unformatted" ]; then
  echo "format.sh: these files are not formatted (scripts/format.sh formats them):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi
