#!/bin/sh
# Fails when docs/architecture.md (or DOC) names a path of the tree that does not exist, so the
# map cannot drift from the files. Usage: check_map_paths.sh SOURCE_ROOT [DOC]
# A path is a `quoted` word with a '/' whose first part is a folder of the tree; {a,b} and *
# in it are expanded (by bash). A source file name under a folder the tree does not have
# fails too.
set -u
root=${1:?usage: check_map_paths.sh SOURCE_ROOT [DOC]}
doc=${2:-$root/docs/architecture.md}
[ -r "$doc" ] || { echo "cannot read $doc"; exit 2; }
cd "$root" || exit 2

missing=0
for word in $(grep -o '`[^` ]*/[^` ]*`' "$doc" | tr -d '`' | sort -u); do
  case $word in
    '$'* | /* | ~* | *'<'* | *'>'* | -*) continue ;;
  esac
  top=${word%%/*}
  if [ ! -d "$top" ]; then
    case $word in
      *.cpp | *.h | *.c | *.sh | *.md | *.txt) echo "$doc: $word: no folder $top/ in the tree"; missing=1 ;;
    esac
    continue
  fi
  # One word may stand for several paths: link/{packet,payloads}.h, emulator/*_operations.cpp.
  expanded=$(bash -c 'shopt -s nullglob; for p in '"$word"'; do printf "%s\n" "$p"; done' 2>/dev/null)
  if [ -z "$expanded" ]; then
    echo "$doc: $word does not exist"; missing=1; continue
  fi
  for path in $expanded; do
    [ -e "$path" ] || { echo "$doc: $path does not exist"; missing=1; }
  done
done
[ $missing = 0 ] && echo "every path of the map exists"
exit $missing
