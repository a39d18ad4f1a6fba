#!/bin/sh
# Fails when a document names a path of the tree that does not exist, so the documents cannot
# drift from the files. Usage: check_map_paths.sh SOURCE_ROOT [DOC...] (default: the README,
# CONTRIBUTING.md and docs/*.md).
# A path is a `quoted` word with a '/' whose first part is a folder of the tree; {a,b} and *
# in it are expanded (by bash). A source file name under a folder the tree does not have
# fails too. Build outputs (build/, build-*/) are not the tree's; a part in capitals
# (fuzz/corpus/TARGET/) stands for any name, so only what comes before it must exist.
set -u
root=${1:?usage: check_map_paths.sh SOURCE_ROOT [DOC...]}
shift
cd "$root" || exit 2
[ $# -gt 0 ] || set -- README.md CONTRIBUTING.md docs/*.md

missing=0
for doc in "$@"; do
  [ -r "$doc" ] || { echo "cannot read $doc"; exit 2; }
  for word in $(grep -o '`[^` ]*/[^` ]*`' "$doc" | tr -d '`' | sort -u); do
    case $word in
      '$'* | /* | ~* | *'<'* | *'>'* | -* | build/* | build-*/*) continue ;;
    esac
    # Up to the first placeholder part, if any.
    word=$(printf '%s\n' "$word" | sed -E 's#/[A-Z][A-Z_]*[A-Z](/.*)?$#/#')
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
done
[ $missing = 0 ] && echo "every path the documents name exists"
exit $missing
