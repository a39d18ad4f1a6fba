#!/usr/bin/env bash
# Compares the ABI of the built library with the baseline kept in include/q417tov32.abi.
#   scripts/abi.sh --check   fails when the exports or the header's types differ from the
#                            baseline: an incompatible change (an export gone, a parameter
#                            added, a type changed) and a compatible one (a new export) alike
#   scripts/abi.sh --update  writes the baseline from the built library; commit it together
#                            with the change to the header that made it
# Only the exports (u_*, q417_*) and the types of include/ count: what the library keeps
# private may change freely. Reads BUILD_DIR (default build/), built with debug information
# (RelWithDebInfo, the default build type of scripts/build.sh). ABI_BASELINE names another
# baseline to check against (the check's own test uses it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
baseline=${ABI_BASELINE:-$root/include/q417tov32.abi}
library=$build/commands/libq417tov32.so
mode=${1:-}
case $mode in
  --check|--update) ;;
  *) echo "usage: scripts/abi.sh --check | --update" >&2; exit 2 ;;
esac
for tool in abidw abidiff; do
  command -v "$tool" >/dev/null || { echo "abi.sh: $tool is missing (scripts/deps.sh installs abigail-tools)" >&2; exit 2; }
done
[ -f "$library" ] || { echo "abi.sh: no $library; build first (BUILD_DIR=$build scripts/build.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The standard library's template code the compiler leaves visible is not ours to keep.
cat >"$work/exports-only" <<'SUPPR'
[suppress_function]
  symbol_name_not_regexp = ^(u|q417)_
  drop = true
[suppress_variable]
  symbol_name_not_regexp = ^(u|q417)_
  drop = true
SUPPR
# Without locations, build paths and the libraries it needs, the baseline changes only when
# the interface does.
abidw --headers-dir "$root/include" --drop-private-types --drop-undefined-syms --exported-interfaces-only \
  --suppressions "$work/exports-only" --no-show-locs --no-corpus-path --no-comp-dir-path --no-elf-needed \
  --type-id-style hash --out-file "$work/current.abi" "$library"
sed -i "s|path='$root/|path='|" "$work/current.abi"

if [ "$mode" = --update ]; then
  cp "$work/current.abi" "$root/include/q417tov32.abi"
  echo "abi.sh: wrote include/q417tov32.abi; commit it with the change to include/q417tov32.h"
  exit 0
fi
[ -f "$baseline" ] || { echo "abi.sh: no baseline ${baseline#"$root"/} (scripts/abi.sh --update writes it)" >&2; exit 2; }
status=0
abidiff "$baseline" "$work/current.abi" >"$work/report" 2>&1 || status=$?
[ "$status" -eq 0 ] && { echo "abi.sh: the library's ABI matches the baseline"; exit 0; }
cat "$work/report" >&2
# abidiff's status is a set of bits: 1 it failed, 2 misused, 4 the ABI changed, 8 something
# programs use is gone.
if (( status & 3 )); then
  echo "abi.sh: abidiff could not compare (status $status)" >&2
  exit 1
fi
(( status & 8 )) && echo "abi.sh: an export or a variable of the library is gone (above)." >&2
echo "abi.sh: the library's ABI differs from the baseline (above). A changed or removed" >&2
echo "abi.sh: export breaks programs built against libq417tov32.so.1: undo it, or raise the" >&2
echo "abi.sh: soname. A change that is meant (a new export) goes in with scripts/abi.sh --update," >&2
echo "abi.sh: the new baseline committed together with the header." >&2
exit 1
