#!/bin/sh
# Writes a man page from a program's own --help, so the page never drifts from the program:
#   help_to_man.sh PROGRAM NAME VERSION "one-line summary" [SEE ALSO]
# The help's first lines are the usage (each further form indented under the first); then its
# description. Paragraphs headed "Commands:", "Options:" (or "Options for every command:"),
# "Environment:", "Files:" and "Examples:" and the one starting "Exit status:" become those
# sections; option lines straight after the description are OPTIONS too, and any other
# paragraph belongs to the DESCRIPTION. Each command of a "Commands:" list gets a section of
# its own from `PROGRAM COMMAND --help`.
set -eu
program=$1 name=$2 version=$3 summary=$4 see_also=${5:-}

# roff: backslashes and a leading dot or quote would be read as requests.
escape() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/" -e 's/-/\\-/g'; }
verbatim() { printf '.nf\n'; escape; printf '.fi\n'; }

help=$("$program" --help)
# Each line of the help, tagged with the section it belongs to.
tagged=$(printf '%s\n' "$help" | awk '
  NR == 1 { sub(/^[Uu]sage: /, ""); print "synopsis\t" $0; part = "synopsis"; next }
  part == "synopsis" && /^       [^ ]/ { sub(/^ +/, ""); print "synopsis\t" $0; next }
  part == "synopsis" { part = "description" }
  /^Commands:$/ { part = "commands"; next }
  /^Options( for every command)?:$/ { part = "options"; next }
  /^Environment:$/ { part = "environment"; next }
  /^Files:$/ { part = "files"; next }
  /^Examples:$/ { part = "examples"; next }
  /^Exit status:/ { part = "exit" }
  part == "description" && /^  -/ { part = "options" }
  /^$/ { part = "description"; print "description\t"; next }
  { print part "\t" $0 }')
# The lines of one section, without blank lines at either end.
section() {
  printf '%s\n' "$tagged" | awk -F '\t' -v want="$1" '
    $1 != want { next }
    { sub(/^[^\t]*\t/, "") }
    /^$/ { if (seen) blank++; next }
    { for (; blank > 0; blank--) print ""; print; seen = 1 }'
}
emit() {  # heading, section
  text=$(section "$2")
  [ -n "$text" ] || return 0
  printf '.SH %s\n' "$1"
  printf '%s\n' "$text" | verbatim
}

upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
printf '.TH %s 1 "" "q417tov32 %s" "User Commands"\n' "$upper" "$version"
printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
emit SYNOPSIS synopsis
emit DESCRIPTION description
commands=$(section commands | awk '{print $1}')
if [ -n "$commands" ]; then
  printf '.SH COMMANDS\n'
  for command in $commands; do
    printf '.SS %s\n' "$command"
    # The command's own text, up to the options every command shares.
    "$program" "$command" --help | awk '/^Options for every command:/ {exit} {print}' | verbatim
  done
fi
emit OPTIONS options
emit '"EXIT STATUS"' exit
emit ENVIRONMENT environment
emit FILES files
emit EXAMPLES examples
[ -n "$see_also" ] && printf '.SH "SEE ALSO"\n%s\n' "$see_also"
exit 0
