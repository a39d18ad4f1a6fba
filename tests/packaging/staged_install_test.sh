#!/bin/sh
# Installs the build into a staging folder and uses it as someone without the build tree would:
# link_demo built with the staged pkg-config file alone and with the staged CMake package, both
# run against the staged emulator; a Qt client finding the staged dialog plugin; the staged
# vantrel, man pages, desktop entry and completion.
#   staged_install_test.sh SOURCE_DIR BUILD_DIR QT_CLIENT
set -eu
source_dir=$1 build_dir=$2 qt_client=$3
work=$(mktemp -d)
sim=
cleanup() { [ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

stage=$work/stage
# Every install rule lives in packaging/; its script, unlike the top-level one, writes no
# manifest into the build tree, so a tree another user built works too. Staged under the
# prefix the build was made for, which its pkg-config file names.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
[ -n "$prefix" ] || fail "no CMAKE_INSTALL_PREFIX in $build_dir/CMakeCache.txt"
root=$stage$prefix
DESTDIR=$stage cmake -P "$build_dir/packaging/cmake_install.cmake" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

pc=$(find "$stage" -name q417tov32.pc)
[ -n "$pc" ] || fail "no q417tov32.pc installed"
export PKG_CONFIG_LIBDIR=${pc%/*} PKG_CONFIG_SYSROOT_DIR=$stage
flags=$(pkg-config --cflags --libs q417tov32) || fail "pkg-config does not take q417tov32.pc"
libdir=$(pkg-config --variable=libdir q417tov32)
cc -o "$work/link_demo" "$source_dir/examples/link_demo.c" $flags || fail "compile line: cc link_demo.c $flags"

cmake -S "$source_dir/tests/packaging/consumer" -B "$work/consumer" -DDEMO_SOURCE="$source_dir/examples/link_demo.c" \
  -DCMAKE_PREFIX_PATH="$root" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "find_package(q417tov32)"; }

# Everything below runs only what was staged.
# Answers slow enough for the Qt client to see its dialog.
"$root/bin/vantrel-sim" --response-delay 150 >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
tty=$(head -n 1 "$work/sim.out")
[ -n "$tty" ] || { cat "$work/sim.err"; fail "the staged vantrel-sim did not start"; }
# The shared state goes into a runtime folder of the test's own, removed with the rest.
mkdir -m 0700 "$work/runtime"
export VANTREL_COM1=$tty VANTREL_SHARED_STATE=q417tov32-staged-$$ XDG_RUNTIME_DIR=$work/runtime
# A sanitized library needs its runtime first; an ordinary one ignores this.
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0

for demo in "$work/link_demo" "$work/consumer/link_demo"; do
  LD_LIBRARY_PATH=$libdir "$demo" >"$work/demo.out" 2>&1 || { cat "$work/demo.out"; fail "$demo against the emulator"; }
  grep -q "^u_ver   -> 0" "$work/demo.out" || { cat "$work/demo.out"; fail "$demo read no version"; }
done
# A Qt program loads the dialog plugin from the staged library's private folder.
LD_LIBRARY_PATH=$libdir QT_QPA_PLATFORM=offscreen "$qt_client" >"$work/qt.out" 2>"$work/qt.err" ||
  { cat "$work/qt.out" "$work/qt.err"; fail "Qt client"; }
[ "$(tail -n 1 "$work/qt.out")" = dialog ] || { cat "$work/qt.out" "$work/qt.err"; fail "the staged dialog plugin was not used"; }
# The staged programs find the staged library by themselves.
"$root/bin/vantrel" version >"$work/version.out" 2>&1 || { cat "$work/version.out"; fail "staged vantrel version"; }

for page in "$root"/share/man/man1/vantrel.1.gz "$root"/share/man/man1/vantrel-sim.1.gz "$root"/share/man/man1/Morvane.1.gz; do
  [ -f "$page" ] || fail "no man page $page"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man $page"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
MANWIDTH=80 man -l "$root/share/man/man1/vantrel.1.gz" 2>/dev/null >"$work/vantrel.txt"
grep -q "^   backup$" "$work/vantrel.txt" || fail "vantrel.1 lacks its commands"
# Every usage form in SYNOPSIS, and the sections a reader looks for.
sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' "$work/vantrel.txt" | grep -q "vantrel \[OPTIONS\] -b FILE" ||
  fail "vantrel.1's SYNOPSIS lacks the shell's form"
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$heading" "$work/vantrel.txt" || fail "vantrel.1 has no $heading"
done
for page in vantrel-sim Morvane; do
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>/dev/null | grep -qx "$heading" || fail "$page.1 has no $heading"
  done
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/morvane.desktop" || fail "desktop entry"
fi
[ -f "$root/share/icons/hicolor/scalable/apps/morvane.svg" ] || fail "no icon"

completion=/usr/share/bash-completion/bash_completion
if [ -f "$completion" ]; then
  got=$(PATH="$root/bin:$PATH" bash -c '
    . "$1"; . "$2"
    complete_line() { COMP_LINE=$1; COMP_POINT=${#1}; read -ra COMP_WORDS <<<"$1"; [[ $1 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _vantrel vantrel; echo "${COMPREPLY[*]}"; }
    complete_line "vantrel --port COM1 ba"; complete_line "vantrel --baud "' \
    sh "$completion" "$root/share/bash-completion/completions/vantrel")
  [ "$got" = "backup
38400 19200 9600 4800 2400 1200 600 300" ] || fail "completion gave: $got"
fi
echo "staged install works"
