#!/bin/sh
# lost_display_test.sh MORVANE VANTREL_SIM: Morvane connected to the emulator, and then its
# display killed, or SIGTERM or SIGHUP sent to it. Each time it must end the link as Exit
# does (the device receives the end request) and exit. Exits 77 (skipped) without Xvfb or
# xdotool.
set -u
morvane=$1
sim=$2

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages xvfb and xdotool)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lost-display-XXXXXX") || exit 1
pids=""
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

# The end request as the device's trace shows it: op 0, no payload, its checksum.
# The emulator logs what it read at once: the ACK of the probe's answer may share the line.
end_request='00 00 04 00 FB'
failures=0

# waitfor SECONDS COMMAND...: polls COMMAND every 0.1 s.
waitfor() {
  limit=$(($1 * 10))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
running() { kill -0 "$1" 2>/dev/null; }
stopped() { ! kill -0 "$1" 2>/dev/null; }

for way in display TERM HUP; do
  dir="$work/$way"
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  pids="$pids $xvfb"
  waitfor 10 test -s "$dir/display" || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
  display=":$(cat "$dir/display")"

  "$sim" --link "$dir/com1" --verbose >"$dir/sim.out" 2>"$dir/sim.log" &
  pids="$pids $!"
  waitfor 10 test -e "$dir/com1" || { echo "vantrel-sim did not start"; cat "$dir/sim.log"; exit 1; }

  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/config" XDG_RUNTIME_DIR="$dir/run" \
    VANTREL_SHARED_STATE="/lost-display-$$-$way" VANTREL_COM1="$dir/com1" \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb "$morvane" >"$dir/morvane.log" 2>&1 &
  app=$!
  pids="$pids $app"

  # Enter on Commander, then Enter on Connect, the first tab stop of Remote command.
  main_window() { DISPLAY="$display" xdotool search --onlyvisible --name '^Morvane$' >"$dir/main" 2>/dev/null; }
  remote_window() { DISPLAY="$display" xdotool search --onlyvisible --name '^Remote command$' >"$dir/remote" 2>/dev/null; }
  linked() { grep -q '^pc> 4C 4E 4B' "$dir/sim.log" && grep -q '^dev> 06$' "$dir/sim.log"; }
  waitfor 20 main_window || { echo "$way: no main dialog"; cat "$dir/morvane.log"; exit 1; }
  DISPLAY="$display" xdotool windowfocus --sync "$(head -1 "$dir/main")" key Return
  waitfor 20 remote_window || { echo "$way: no Remote command dialog"; cat "$dir/morvane.log"; exit 1; }
  DISPLAY="$display" xdotool windowfocus --sync "$(head -1 "$dir/remote")" key Return
  waitfor 20 linked || { echo "$way: Connect did not link"; cat "$dir/sim.log"; exit 1; }
  sleep 1  # the result box is up

  if [ "$way" = display ]; then kill "$xvfb"; else kill -"$way" "$app"; fi
  if ! waitfor 20 stopped "$app"; then
    echo "FAIL ($way): Morvane did not exit"
    failures=$((failures + 1))
    continue
  fi
  if grep -q "^pc> \(.* \)\?$end_request" "$dir/sim.log"; then
    echo "PASS ($way): the link was ended"
  else
    echo "FAIL ($way): the device never received the end request; its trace:"
    cat "$dir/sim.log"
    failures=$((failures + 1))
  fi
  [ "$way" = display ] || kill "$xvfb"
done
exit $((failures > 0))
