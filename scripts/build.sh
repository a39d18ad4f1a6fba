#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/); extra arguments go to cmake (CI adds
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON). The whole output is shown when the build fails; on
# success only what the compiler said, when it warned. Parallel jobs: one per core, but no more
# than the free memory holds (about 1.5 GiB a compiler); JOBS=N sets them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# A job per 1.5 GiB of available memory, at least one, at most one per core.
jobs_that_fit() {
  local cores kib
  cores=$(nproc)
  kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
  [ -n "$kib" ] || { echo "$cores"; return; }
  local by_memory=$(( kib / (1536 * 1024) ))
  [ "$by_memory" -ge 1 ] || by_memory=1
  echo $(( by_memory < cores ? by_memory : cores ))
}
jobs=${JOBS:-$(jobs_that_fit)}
case $jobs in
  ''|*[!0-9]*|0) echo "build.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
log=$(mktemp)
trap 'rm -f "$log"' EXIT
[ "$jobs" -lt "$(nproc)" ] && [ -z "${JOBS:-}" ] &&
  echo "build.sh: $jobs parallel jobs, as many as the free memory holds (JOBS=N to choose)" >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" && cmake --build "$build" -j"$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if grep -q 'warning:' "$log"; then
  # Everything but make's and cmake's own progress lines.
  grep -v -E '^(\[ *[0-9]+%\]|-- |Scanning |Built target |Consolidate compiler|gmake|make)' "$log" >&2 || true
  echo "build.sh: the compiler warned $(grep -c 'warning:' "$log") times (above)" >&2
fi
