#!/bin/sh
# snapshot_reference.sh DIALOG_SNAPSHOT DOCS: the picture docs/library.md's example command
# draws is, pixel for pixel, the one docs/ shows (the documents' pictures are made by the same
# tool, so a change to the progress dialog's look shows here and in the pictures at once). On a
# difference the new picture is kept among the tests' pictures (build/tests/snapshots), for a look.
set -u
tool=$1
docs=$2
top=$(mktemp -d "${TMPDIR:-/tmp}/snapshot-reference-XXXXXX") || exit 1
trap 'rm -rf "$top"' EXIT
QT_QPA_PLATFORM=offscreen "$tool" "$top/texts.png" --op del --name '\DATA\LONGDIRECTORYNAME\FILE.TXT' --view -2 \
  --frame 8 2>"$top/err" || { cat "$top/err"; exit 1; }
# Pixels, not the PNG's bytes: another zlib may pack the same picture differently.
pngtopnm "$top/texts.png" >"$top/drawn.ppm" && pngtopnm "$docs/progress-dialog-texts.png" >"$top/reference.ppm" || exit 1
if ! cmp -s "$top/drawn.ppm" "$top/reference.ppm"; then
  kept="$PWD/snapshots/progress-dialog-texts.drawn.png"
  mkdir -p "$PWD/snapshots" && cp "$top/texts.png" "$kept"
  echo "the progress dialog no longer draws docs/progress-dialog-texts.png; what it draws now:"
  echo "  $kept (make the pictures of docs/ again if the change is meant)"
  exit 1
fi
