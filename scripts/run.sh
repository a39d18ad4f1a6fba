#!/usr/bin/env bash
# Installs what is missing, builds, starts the device emulator on a pseudo-terminal and runs
# the link demo against it as COM1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build "$root/scripts/build.sh"

out=$(mktemp)
"$build/emulator/vantrel-sim" >"$out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
tty=$(head -n 1 "$out")
[ -n "$tty" ] || { echo "vantrel-sim did not start" >&2; exit 1; }
echo "device emulator on $tty"
VANTREL_COM1=$tty "$build/examples/link_demo"
