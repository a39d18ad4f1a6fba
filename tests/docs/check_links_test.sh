#!/bin/sh
# check_links_test.sh SOURCE_ROOT: check_links.sh (of SOURCE_ROOT/tests/docs) against a small
# tree, one case a line: whether a page holding that text passes, and the text.
set -u
checker=${1:?usage: check_links_test.sh SOURCE_ROOT}/tests/docs/check_links.sh
top=$(mktemp -d "${TMPDIR:-/tmp}/check-links-XXXXXX") || exit 2
trap 'rm -rf "$top"' EXIT
mkdir "$top/docs"
printf '# The top\n' >"$top/README.md"
printf '# Page\n\n## One call: `u_del`\n\n## Again\n\n## Again\n\n```\n## Not a heading\n```\n' >"$top/docs/page.md"
: >"$top/docs/picture.png"

failed=0
while IFS='|' read -r expect text; do
  printf '# Case\n\n%s\n' "$text" >"$top/docs/case.md"
  if sh "$checker" "$top" docs/case.md >"$top/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expect" ]; then
    echo "expected $expect, got $got: $text"; cat "$top/out"; failed=1
  fi
done <<'CASES'
pass|[a page](page.md), [up](../README.md), ![a picture](picture.png)
pass|[a heading with code](page.md#one-call-u_del), [its own](#case), [the top](../README.md#the-top)
pass|[the second of two](page.md#again-1), [the web](https://example.org/x.md)
pass|a link in code: `[x](missing.md)`
fail|[no page](missing.md)
fail|[no picture](../docs/nothing.png)
fail|[no heading](page.md#nope)
fail|[a heading only in code](page.md#not-a-heading)
fail|[a third of two](page.md#again-2)
fail|[an anchor into a picture](picture.png#x)
fail|[fine](page.md) and then [not](page.md#missing)
CASES
[ $failed = 0 ] && echo "the link check catches every broken case"
exit $failed
