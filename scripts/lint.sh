#!/usr/bin/env bash
# Runs clang-tidy 14 (the checks in .clang-tidy) over the sources of the library, the command
# line and the mount, with the compile commands of a build (BUILD_DIR, default build/, built
# already: the Qt parts need their generated files). Fails on any finding, printing them.
# Files are checked side by side: JOBS of them at a time (default: one per core, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tidy=${CLANG_TIDY:-clang-tidy-14}
folders='link|commands|common|platform|cli|mount'
command -v "$tidy" >/dev/null || { echo "lint.sh: $tidy is missing (scripts/deps.sh installs it)" >&2; exit 2; }
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint.sh: no $build/compile_commands.json; build first (BUILD_DIR=$build scripts/build.sh)" >&2
  exit 2
fi
cores=$(nproc)
jobs=${JOBS:-$(( cores < 8 ? cores : 8 ))}
case $jobs in
  ''|*[!0-9]*|0) echo "lint.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac

# The translation units of those folders that the build compiles, one path a line.
files=$(/usr/bin/python3 - "$build/compile_commands.json" "$root" "$folders" <<'PY'
import json, re, sys
commands, root, folders = sys.argv[1:]
pattern = re.compile(re.escape(root) + "/(" + folders + r")/[^/]+\.cpp$")
for f in sorted({entry["file"] for entry in json.load(open(commands))}):
    if pattern.match(f):
        print(f)
PY
)
[ -n "$files" ] || { echo "lint.sh: $build/compile_commands.json names none of the sources" >&2; exit 2; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Each file's findings go to a log of its own, so that files checked at once do not interleave.
printf '%s\n' "$files" | xargs -d '\n' -P "$jobs" -n 1 sh -c '
  log="$1/$(printf %s "$4" | tr / _).log"
  "$0" -p "$2" --quiet --header-filter="^$3/(include|'"$folders"')/" "$4" >"$log" 2>&1 || echo "$4" >>"$1/failed"
' "$tidy" "$logs" "$build" "$root"
if [ -s "$logs/failed" ]; then
  # A header's finding shows once, however many files include it.
  cat "$logs"/*.log | grep -E '^[^ ].*: (warning|error): ' | sed "s|^$root/||" | sort -u >&2 || true
  echo "lint.sh: clang-tidy failed on $(wc -l <"$logs/failed") of $(printf '%s\n' "$files" | wc -l) files:" >&2
  sort "$logs/failed" | sed "s|^$root/|  |" >&2
  exit 1
fi
echo "lint.sh: $(printf '%s\n' "$files" | wc -l) files clean"
