#!/bin/bash
# The bash completion of vantrel against the emulator: device names from the device where a
# command takes them (case ignored, folders without a trailing blank), PC names elsewhere,
# serial ports for --port, and nothing, within about a second, from a port that stays silent.
#   device_names_test.sh COMPLETION_FILE BUILD_DIR
set -u
completion=$1 build=$2
bash_completion=/usr/share/bash-completion/bash_completion
[ -f "$bash_completion" ] || { echo "SKIP: bash-completion is not installed"; exit 0; }
work=$(mktemp -d)
sims=()
cleanup() { for s in "${sims[@]}"; do kill "$s" 2>/dev/null; wait "$s" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_sim() {  # start_sim OUT [OPTIONS...]: the emulator's tty in OUT
  local out=$1; shift
  "$build/emulator/vantrel-sim" --greet-interval 50 "$@" >"$work/$out" 2>"$work/$out.err" &
  sims+=($!)
  for _ in $(seq 100); do [ -s "$work/$out" ] && break; sleep 0.05; done
  [ -s "$work/$out" ] || { cat "$work/$out.err"; fail "vantrel-sim did not start"; }
}

# vantrel's shared state goes with the rest of the test's files.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$work/disk/PHOTO" "$work/disk/DOCS" "$work/pc"
echo x >"$work/disk/PHOTO/A.JPG"
echo y >"$work/disk/HELLO.TXT"
echo z >"$work/pc/local.txt"
start_sim live --root "$work/disk"
start_sim silent --silent
live=$(head -n 1 "$work/live") silent=$(head -n 1 "$work/silent")

complete_line() {
  (cd "$work/pc" && PATH="$build/cli:$PATH" bash -c '
    . "$1"; . "$2"
    COMP_LINE=$3; COMP_POINT=${#3}; read -ra COMP_WORDS <<<"$3"; [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _vantrel vantrel; echo "${COMPREPLY[*]}"' \
    sh "$bash_completion" "$completion" "$1")
}

while IFS='|' read -r line expected; do
  got=$(complete_line "$line")
  [ "$got" = "$expected" ] || fail "'$line' completed to '$got', not '$expected'"
done <<EOF_CASES
vantrel --port $live get ph|PHOTO/
vantrel --port $live ls PHOTO/|PHOTO/A.JPG
vantrel --port=$live rm |DOCS/ HELLO.TXT PHOTO/
vantrel --port $live put lo|local.txt
vantrel --port $live put local.txt H|HELLO.TXT
vantrel --port $live get HELLO.TXT lo|local.txt
vantrel --port CO|COM1 COM2 COM3 COM4
EOF_CASES

# --port offers COMn and the serial ports that exist, as vantrel ports finds them: a ttyS the
# kernel made without a UART (type 0, or no type and no driver) is no port, nor is a console.
fake=$work/fake
mkdir -p "$fake/dev/serial/by-id" "$fake/sys/class/tty/ttyS0" "$fake/sys/class/tty/ttyS1" \
  "$fake/sys/class/tty/ttyS2/device/driver" "$fake/sys/class/tty/ttyS3"
touch "$fake/dev/ttyS0" "$fake/dev/ttyS1" "$fake/dev/ttyS2" "$fake/dev/ttyS3" "$fake/dev/ttyUSB0" \
  "$fake/dev/ttyACM0" "$fake/dev/tty0" "$fake/dev/tty1"
echo 0 >"$fake/sys/class/tty/ttyS0/type"
echo 4 >"$fake/sys/class/tty/ttyS1/type"
ln -s ../../ttyUSB0 "$fake/dev/serial/by-id/usb-Maker_Cable-if00-port0"
got=$(VANTREL_DEV_ROOT=$fake/dev VANTREL_SYS_ROOT=$fake/sys complete_line "vantrel --port ")
expected="COM1 COM2 COM3 COM4 $fake/dev/serial/by-id/usb-Maker_Cable-if00-port0 $fake/dev/ttyUSB0 $fake/dev/ttyACM0"
expected="$expected $fake/dev/ttyS1 $fake/dev/ttyS2"
[ "$got" = "$expected" ] || fail "--port completed to '$got', not '$expected'"

start=$(date +%s%N)
got=$(complete_line "vantrel --port $silent get H")
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ -z "$got" ] || fail "a silent port offered '$got'"
[ "$elapsed" -lt 2500 ] || fail "a silent port held the completion for $elapsed ms"
echo "device name completion works (a silent port: $elapsed ms)"
