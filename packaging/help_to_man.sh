#!/bin/sh
# Writes a man page from a program's own --help, so the page never drifts from the program:
#   help_to_man.sh PROGRAM NAME VERSION "one-line summary" [SEE ALSO]
# A help with a "Commands:" list gets a section per command from `PROGRAM COMMAND --help`.
set -eu
program=$1 name=$2 version=$3 summary=$4 see_also=${5:-}

# roff: backslashes and a leading dot or quote would be read as requests.
escape() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/" -e 's/-/\\-/g'; }
verbatim() { printf '.nf\n'; escape; printf '.fi\n'; }

help=$("$program" --help)
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
printf '.TH %s 1 "" "q417tov32 %s" "User Commands"\n' "$upper" "$version"
printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
printf '.SH SYNOPSIS\n'
printf '%s\n' "$help" | sed -n '1s/^[Uu]sage: //p' | verbatim
printf '.SH DESCRIPTION\n'
commands=$(printf '%s\n' "$help" | awk '/^Commands:/ {on=1; next} on && /^$/ {exit} on {print $1}')
if [ -z "$commands" ]; then
  printf '%s\n' "$help" | sed '1d' | verbatim
  [ -n "$see_also" ] && printf '.SH SEE ALSO\n%s\n' "$see_also"
  exit 0
fi
printf '%s\n' "$help" | awk 'NR > 1 && /^Commands:/ {exit} NR > 1' | verbatim
printf '.SH COMMANDS\n'
for command in $commands; do
  printf '.SS %s\n' "$command"
  # The command's own text, up to the options every command shares.
  "$program" "$command" --help | awk '/^Options for every command:/ {exit} {print}' | verbatim
done
printf '.SH OPTIONS\n'
printf '%s\n' "$help" | awk '/^Options for every command:/ {on=1; next} on && /^$/ {exit} on' | verbatim
printf '.SH "EXIT STATUS"\n'
printf '%s\n' "$help" | awk '/^Exit status:/ {on=1} on' | verbatim
[ -n "$see_also" ] && printf '.SH SEE ALSO\n%s\n' "$see_also"
exit 0
