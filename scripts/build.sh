#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/); extra arguments go to cmake (CI adds
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON). The whole output is shown when the build fails; on
# success only what the compiler said, when it warned.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" && cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if grep -q 'warning:' "$log"; then
  # Everything but make's and cmake's own progress lines.
  grep -v -E '^(\[ *[0-9]+%\]|-- |Scanning |Built target |Consolidate compiler|gmake|make)' "$log" >&2 || true
  echo "build.sh: the compiler warned $(grep -c 'warning:' "$log") times (above)" >&2
fi
