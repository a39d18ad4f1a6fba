#!/bin/sh
# snapshot_tools_options.sh TOOL...: each picture tool answers --help with its usage and
# status 0, refuses an unknown option with a non-zero status, and writes nothing for either
# (no folder called "--help"). Runs in a temporary folder it removes.
set -u
top=$(mktemp -d "${TMPDIR:-/tmp}/snapshot-options-XXXXXX") || exit 1
trap 'rm -rf "$top"' EXIT
work="$top/run"
failed=0
for tool in "$@"; do
  rm -rf "$work" && mkdir "$work" || exit 1
  name=$(basename "$tool")
  if ! (cd "$work" && QT_QPA_PLATFORM=offscreen "$tool" --help >out 2>&1); then
    echo "$name --help failed:"; cat "$work/out"; failed=1
  elif ! grep -q '^Usage:' "$work/out"; then
    echo "$name --help printed no usage:"; cat "$work/out"; failed=1
  fi
  if (cd "$work" && QT_QPA_PLATFORM=offscreen "$tool" --no-such-option x.png >out 2>&1); then
    echo "$name took an unknown option"; failed=1
  fi
  if [ "$(ls -A "$work")" != "out" ]; then
    echo "$name left files behind:"; ls -A "$work"; failed=1
  fi
done
exit $failed
