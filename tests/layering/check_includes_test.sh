#!/bin/sh
# The checker must catch each forbidden include, in a copy of the tree, and pass the tree as
# it is. Usage: check_includes_test.sh SOURCE_ROOT
set -u
root=${1:?usage: check_includes_test.sh SOURCE_ROOT}
check="$root/tests/layering/check_includes.sh"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
for folder in include common platform link commands emulator console shell cli mount examples support tools bench fuzz tests; do cp -R "$root/$folder" "$work/"; done

sh "$check" "$work" > /dev/null || { echo "FAIL: the unchanged tree does not pass"; exit 1; }

failed=0
# file to change | include line it gets
while IFS='|' read -r file include; do
  [ -n "$file" ] || continue
  cp "$work/$file" "$work/$file.orig"
  printf '%s\n' "$include" >> "$work/$file"
  if out=$(sh "$check" "$work"); then
    echo "FAIL: $file with $include passed"; failed=1
  elif ! printf '%s\n' "$out" | grep -q "^$file:"; then
    echo "FAIL: $file with $include: not named in: $out"; failed=1
  fi
  mv "$work/$file.orig" "$work/$file"
done <<'CASES'
link/exchange.cpp|#include "console/command.h"
link/packet.h|#include "shell/main_dialog.h"
link/exchange.cpp|#include "cli/session.h"
link/exchange.cpp|#include "commands/controller.h"
commands/controller.cpp|#include "shell/prompt_dialogs.h"
commands/controller.cpp|#include "console/user_prompts.h"
commands/controller.cpp|#include <cli/session.h>
console/name_executor.cpp|#include "shell/prompt_dialogs.h"
console/name_executor.cpp|#include "commands/controller.h"
console/name_executor.cpp|#include "controller.h"
cli/session.cpp|#include "link/dos_time.h"
cli/session.cpp|#include "platform/shared_memory.h"
cli/session.cpp|#include "console/result_text.h"
cli/session.cpp|#include "command_frame.h"
common/cp932.cpp|#include "link/protocol.h"
common/cp932.cpp|  #  include "commands/controller.h"
common/cp932.cpp|#include "emulator/device.h"
platform/headless_loop.cpp|#include "link/packet.h"
emulator/device.cpp|#include "link/exchange.h"
emulator/device.cpp|#include "include/q417tov32.h"
emulator/device.cpp|#include "platform/shared_memory.h"
shell/main_dialog.cpp|#include "cli/session.h"
include/q417tov32.h|#include "common/cp932.h"
cli/session.cpp|#include "mount/mount_fs.h"
mount/mount_fs.cpp|#include "commands/controller.h"
mount/mount_fs.cpp|#include "console/command.h"
examples/link_demo.c|#include "commands/controller.h"
support/loopback_port.h|#include "tests/cli/cli_fixture.h"
tools/dialog_snapshot.cpp|#include "commands/controller.h"
tools/morvane_snapshots.cpp|#include "link/exchange.h"
bench/network_bench.cpp|#include "tests/cli/cli_fixture.h"
bench/link_bench.cpp|#include "commands/command_frame.h"
tests/mount/mount_fs_test.cpp|#include "bench/backup_tree.h"
tests/cli/cli_fixture.cpp|#include "tools/qt_client.h"
fuzz/fuzz_engine.cpp|#include "tests/cli/cli_fixture.h"
fuzz/fuzz_text.cpp|#include "console/command.h"
fuzz/fuzz_telnet.cpp|#include "emulator/device.h"
CASES
[ $failed = 0 ] && echo "every forbidden include is caught"
exit $failed
