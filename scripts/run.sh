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
  status=0
  demo=$("$build/examples/link_demo") || status=$?
  printf '%s\n' "$demo"
  if [ $status -ne 0 ]; then
    failed=$(printf '%s\n' "$demo" | awk '$2 == "->" && $3 != 0 {print $1, $3; exit}')
    call=${failed% *} result=${failed#* }
    case $result in
      -6) why="another program (Morvane, a vantrel shell or mount) or another call holds the link: end it and run this again" ;;
      -1) why="no answer on $tty: see whether vantrel-sim still runs" ;;
      -5) why="the time limit ran out: the machine may be too busy; run this again" ;;
      *) why="see the table of results in docs/library.md" ;;
    esac
    echo "The link demo failed: $call returned ${result:-nothing}; $why." >&2
    echo >&2
  fi
  cat <<MSG
No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so Morvane was not started; the
link demo above checked the library against the emulator instead. To run Morvane, start this
script from a desktop session or over ssh -X, or on a virtual display:

    xvfb-run -a $root/scripts/run.sh

(Morvane then runs unseen on that display until it is closed or the script is stopped.)
MSG
  exit $status
fi
"$build/shell/Morvane"
