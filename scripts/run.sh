#!/usr/bin/env bash
# Installs what is missing, builds, starts the device emulator on a pseudo-terminal, points
# COM1 at it and starts Morvane against it. Without a display it runs the link demo against
# the emulator instead, as a check, and says how to get a display.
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
echo "device emulator on $tty (COM1)"
export VANTREL_COM1=$tty

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  "$build/examples/link_demo"
  cat <<MSG
No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so Morvane was not started; the
link demo above checked the library against the emulator instead. To run Morvane, start this
script from a desktop session or over ssh -X, or on a virtual display:

    xvfb-run -a $root/scripts/run.sh

(Morvane then runs unseen on that display until it is closed or the script is stopped.)
MSG
  exit 0
fi
"$build/shell/Morvane"
