#!/bin/sh
# Writes a Debian changelog from NEWS.md, so the packages' history is the one users read:
#   news_to_changelog.sh NEWS.md SOURCE RELEASE "Name <address>"
# Each "## VERSION (YYYY-MM-DD)" section becomes the entry VERSION-RELEASE of that day, each
# of its "- " items one "  * " line, wrapped, without Markdown's marks.
set -eu
news=$1 source=$2 release=$3 maintainer=$4
awk -v source="$source" -v release="$release" -v maintainer="$maintainer" '
  function wrap(text,    words, n, i, line) {
    n = split(text, words, " ")
    line = "  *"
    for (i = 1; i <= n; i++) {
      if (length(line) + 1 + length(words[i]) > 78) { print line; line = "   " }
      line = line " " words[i]
    }
    print line
  }
  function flush() { if (item != "") wrap(item); item = "" }
  function close_entry() {
    flush()
    if (version != "") {
      command = "LC_ALL=C date -u -R -d " day
      command | getline stamp
      close(command)
      printf "\n -- %s  %s\n", maintainer, stamp
    }
  }
  /^## / {
    close_entry()
    if (!match($0, /^## [0-9][0-9A-Za-z.+~]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)) {
      print "news_to_changelog: not \"## VERSION (YYYY-MM-DD)\": " $0 > "/dev/stderr"; exit 1
    }
    version = $2; day = substr($3, 2, 10)
    if (entries++) print ""
    printf "%s (%s-%s) unstable; urgency=medium\n\n", source, version, release
    next
  }
  version == "" { next }
  { gsub(/\*\*|`/, "") }
  /^- / { flush(); item = substr($0, 3); next }
  /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
  { flush() }
  END { close_entry(); if (!entries) { print "news_to_changelog: no release in " FILENAME > "/dev/stderr"; exit 1 } }
' "$news"
