#!/bin/sh
# scripts/abi.sh --check passes for the library as built, and fails, naming the export, when
# the baseline's u_del takes one parameter fewer than the library's (as if the library had
# gained one).
set -eu
root=$1
build=$2
BUILD_DIR=$build "$root/scripts/abi.sh" --check >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '/<function-decl name=.u_del. / { inside = 1 }
     inside && /<parameter .*name=.path./ { inside = 0; next }
     { print }' "$root/include/q417tov32.abi" >"$work/fewer.abi"
if cmp -s "$root/include/q417tov32.abi" "$work/fewer.abi"; then
  echo "abi_check_test: found no parameter 'path' of u_del in the baseline" >&2
  exit 1
fi
if ABI_BASELINE=$work/fewer.abi BUILD_DIR=$build "$root/scripts/abi.sh" --check >"$work/out" 2>&1; then
  echo "abi_check_test: the check passed a changed u_del" >&2
  exit 1
fi
grep -q "u_del" "$work/out" || { cat "$work/out" >&2; echo "abi_check_test: the report does not name u_del" >&2; exit 1; }
