#!/bin/sh
# Fails when a relative link of the README, CONTRIBUTING.md or docs/*.md (or of the DOCs given)
# leads nowhere: a file that is not there, or a #anchor that no heading of its page makes.
# Usage: check_links.sh SOURCE_ROOT [DOC...]
# Anchors are made as the repository's web view makes them: the heading in lower case, its
# punctuation but '-' and '_' dropped, blanks turned into '-', a repeated one numbered -1, -2.
# Links in code (fenced, indented four blanks, or in backticks) are text, not links.
set -u
root=${1:?usage: check_links.sh SOURCE_ROOT [DOC...]}
shift
cd "$root" || exit 2
[ $# -gt 0 ] || set -- README.md CONTRIBUTING.md docs/*.md

# The lines of a page outside code blocks, numbered; code spans dropped (a heading keeps
# their text, as its anchor does).
prose() {
  LC_ALL=C awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced || /^(    |\t)/ { next }
    /^#+ / { gsub(/`/, ""); print FNR "\t" $0; next }
    { gsub(/`[^`]*`/, ""); print FNR "\t" $0 }' "$1"
}

# Every anchor the headings of a page make, one a line.
anchors() {
  prose "$1" | LC_ALL=C awk -F '\t' '
    $2 ~ /^#+ / {
      text = $2
      sub(/^#+ +/, "", text); sub(/ +#* *$/, "", text)
      text = tolower(text)
      gsub(/[][!"#$%&'"'"'()*+,.\/:;<=>?@\\^`{|}~]/, "", text)
      gsub(/ /, "-", text)
      if (text in seen) { seen[text]++; print text "-" seen[text] } else { seen[text] = 0; print text }
    }'
}

broken=0
for doc in "$@"; do
  [ -r "$doc" ] || { echo "cannot read $doc"; exit 2; }
  dir=$(dirname "$doc")
  # line<TAB>target for every [text](target) and ![alt](target).
  links=$(prose "$doc" | LC_ALL=C awk -F '\t' '{
      line = $2
      while (match(line, /\]\([^) ]+\)/)) {
        print $1 "\t" substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }')
  [ -n "$links" ] || continue
  while IFS="$(printf '\t')" read -r line target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    anchor=
    case $target in *'#'*) anchor=${target#*#} ;; esac
    if [ -z "$file" ]; then
      path=$doc
    else
      path=$dir/$file
    fi
    if [ ! -e "$path" ]; then
      echo "$doc:$line: $target: no $path"; broken=1; continue
    fi
    if [ -n "$anchor" ]; then
      case $path in
        *.md) ;;
        *) echo "$doc:$line: $target: an anchor into $path, which is no page"; broken=1; continue ;;
      esac
      anchors "$path" | grep -qxF -- "$anchor" || { echo "$doc:$line: $target: no heading of $path makes #$anchor"; broken=1; }
    fi
  done <<EOF
$links
EOF
done
[ $broken = 0 ] && echo "every relative link resolves"
exit $broken
