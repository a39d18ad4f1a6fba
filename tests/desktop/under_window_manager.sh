#!/bin/sh
# under_window_manager.sh [--wm openbox|fluxbox] COMMAND [ARG...]: runs COMMAND on a virtual
# display of its own (Xvfb) with a real window manager (openbox unless told), and stops both
# afterwards. Exits 77, which ctest counts as skipped, when Xvfb, the window manager or
# xdotool (the tests' hand on the mouse and keyboard) is missing; otherwise with COMMAND's
# status. The window manager's name reaches COMMAND as MORVANE_TEST_WM.
set -u

manager=openbox
if [ "${1:-}" = "--wm" ]; then
  manager=$2
  shift 2
fi
case "$manager" in
  openbox|fluxbox) ;;
  *) echo "under_window_manager.sh: no such window manager here: $manager" >&2; exit 2 ;;
esac

for tool in Xvfb "$manager" xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages xvfb, $manager and xdotool); the window-manager tests need them"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/under-wm-XXXXXX") || exit 1
xvfb=""
wm=""
stop() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# await OP FILE WHAT LOG: waits up to 10 s for [ OP FILE ]; else shows LOG and fails.
await() {
  for _ in $(seq 200); do
    [ "$1" "$2" ] && return 0
    sleep 0.05
  done
  echo "$3 did not start:"; cat "$4"; exit 1
}

# Xvfb picks a free display and writes its number on the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
await -s "$work/display" Xvfb "$work/xvfb.log"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# A configuration of its own: nothing of the user's set-up is read or written.
if [ "$manager" = openbox ]; then
  # Openbox claims the screen a while before it manages windows, and leaves alone a window
  # mapped in between; it runs the --startup command once it manages them.
  HOME="$work" XDG_CONFIG_HOME="$work/config" \
    openbox --sm-disable --startup "touch $work/ready" >"$work/wm.log" 2>&1 &
  wm=$!
  await -e "$work/ready" openbox "$work/wm.log"
else
  # Fluxbox writes its default set-up into the HOME it is given. It names itself on the root
  # window once it manages windows, which the tests wait for.
  HOME="$work" fluxbox -rc "$work/fluxbox-init" >"$work/wm.log" 2>&1 &
  wm=$!
fi

MORVANE_TEST_WM=$manager QT_QPA_PLATFORM=xcb "$@"
