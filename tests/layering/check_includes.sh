#!/bin/sh
# Fails when a source folder includes a folder above it or beside it (see docs/architecture.md).
# Usage: check_includes.sh SOURCE_ROOT
# Every project include of every file under a checked folder must match one of the folder's
# allowed patterns. A quoted name without a folder is the file beside it, else the public
# header in include/ (on every include path), else one of commands/ (were that folder ever put
# on an include path again).
set -u
root=${1:?usage: check_includes.sh SOURCE_ROOT}
cd "$root" || exit 2

# folder: the includes it may have; a pattern ending in * is a folder prefix.
allowed() {
  case $1 in
    include) echo '' ;;
    common) echo 'common/* include/q417tov32.h' ;;
    platform) echo 'platform/* common/*' ;;
    link) echo 'link/* common/* platform/* include/q417tov32.h' ;;
    commands) echo 'commands/* link/* common/* platform/* include/q417tov32.h' ;;
    # The device shares only the packet framing with the library, never its engine.
    emulator) echo 'emulator/* common/* link/packet.h link/payloads.h link/protocol.h link/block.h' ;;
    console) echo 'console/* common/* platform/* include/q417tov32.h' ;;
    shell) echo 'shell/* console/* common/* platform/* include/q417tov32.h' ;;
    cli) echo 'cli/* common/* include/q417tov32.h' ;;
    # The mount runs over the command line's session; the command line never includes it.
    mount) echo 'mount/* cli/* common/* include/q417tov32.h' ;;
    examples) echo 'include/q417tov32.h' ;;
    support) echo 'support/*' ;;
    # The picture tools draw Morvane and the progress dialog: the dialog library's own surface,
    # the in-process emulator and the request framing, never the controller or the exports' frame.
    tools) echo "tools/* shell/* console/* common/* platform/* include/q417tov32.h $dialog_surface $device_surface" ;;
    # The benches drive programs and the exports; the in-process emulator, the network codec
    # and the shared link state (to keep runs apart) are all they reach below the header.
    bench) echo "bench/* support/* common/* platform/* include/q417tov32.h $device_surface link/telnet_codec.h commands/shared_link_state.h" ;;
    # The fuzz targets drive what the tests drive, and the engine through the tests' harness.
    fuzz) echo 'fuzz/* include/q417tov32.h common/* link/* commands/* cli/* mount/* tests/engine/controller_harness.h' ;;
    # Tests reach every layer's internals, but never the tools or the benches.
    tests) echo 'tests/* support/* include/* common/* platform/* link/* commands/* emulator/* console/* shell/* cli/* mount/*' ;;
  esac
}
dialog_surface='commands/progress_dialog.h commands/operation_texts.h commands/animation_clip.h commands/command_request.h'
device_surface='emulator/device_server.h link/packet.h link/payloads.h link/protocol.h'

folders='include common platform link commands emulator console shell cli mount examples support tools bench fuzz tests'
for folder in $folders; do
  [ -d "$folder" ] || { echo "missing folder $folder/"; exit 2; }
done
rules=$(for folder in $folders; do echo "$folder $(allowed "$folder")"; done)
# One pass: the known files first (to resolve names without a folder), then every include.
{
  find $folders -type f | sed 's/^/file /'
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $folders \
    --include='*.h' --include='*.cpp' --include='*.c' | sed 's/^/include /'
} | awk -v rules="$rules" '
  BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) { split(lines[i], w, " "); allow[w[1]] = lines[i]; project[w[1]] = 1 }
  }
  $1 == "file" { known[$2] = 1; next }
  {
    line = substr($0, 9)
    split(line, at, ":")
    file = at[1]; number = at[2]
    folder = file; sub(/\/.*/, "", folder)
    if (!match(line, /include[ \t]*["<][^">]+[">]/)) next
    directive = substr(line, RSTART, RLENGTH); sub(/^include[ \t]*/, "", directive)
    kind = substr(directive, 1, 1); name = substr(directive, 2, length(directive) - 2)
    target = ""
    if (index(name, "/")) {
      top = name; sub(/\/.*/, "", top)
      if (top in project) target = name
    } else if (kind == "\"") {
      dir = file; sub(/\/[^\/]*$/, "", dir)
      if ((dir "/" name) in known) target = folder "/" name
      else if (("include/" name) in known) target = "include/" name
      else if (("commands/" name) in known) target = "commands/" name
    }
    if (target == "") next
    m = split(allow[folder], pats, " ")
    ok = 0
    for (j = 2; j <= m; j++) {
      p = pats[j]
      if (p ~ /\*$/) { if (index(target, substr(p, 1, length(p) - 1)) == 1) ok = 1 }
      else if (target == p) ok = 1
    }
    if (!ok) { printf "%s:%s: %s/ must not include %s\n", file, number, folder, target; bad = 1 }
  }
  END { if (bad) exit 1; print "layering holds" }'
