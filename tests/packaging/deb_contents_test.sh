#!/bin/sh
# Builds the Debian packages from the build tree and checks that each holds what the README
# promises and depends on what it needs.
#   deb_contents_test.sh BUILD_DIR
set -eu
build_dir=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 0; }
done
# cpack first runs make in the build tree, which writes there.
if [ ! -w "$build_dir/CMakeFiles" ]; then
  echo "SKIP: cpack must write into the build tree, which this user may not (its owner's run checks the packages)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }

# package, then one extended regular expression per file it must hold.
expect() {
  package=$1; shift
  deb=$(ls "$work"/"$package"_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no package $package"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/list"
  for pattern in "$@"; do
    grep -Eq "^\./usr/$pattern\$" "$work/list" || { cat "$work/list"; fail "$package lacks usr/$pattern"; }
  done
}
lib='lib(/[a-z0-9_]+-linux-gnu)?'
expect libq417tov32-1 "$lib/libq417tov32\.so\.1" "$lib/libq417tov32\.so\.1\.[0-9]+\.[0-9]+"
expect libq417tov32-dialog "$lib/q417tov32/libq417tov32-dialog\.so"
expect libq417tov32-dev "include/q417tov32\.h" "$lib/libq417tov32\.so" "$lib/pkgconfig/q417tov32\.pc" \
  "$lib/cmake/q417tov32/q417tov32Config\.cmake" "$lib/cmake/q417tov32/q417tov32Targets\.cmake"
expect vantrel "bin/vantrel" "bin/vantrel-sim" "share/man/man1/vantrel\.1(\.gz)?" "share/man/man1/vantrel-sim\.1(\.gz)?" \
  "share/bash-completion/completions/vantrel"
expect morvane "bin/Morvane" "share/applications/morvane\.desktop" "share/icons/hicolor/scalable/apps/morvane\.svg" \
  "share/man/man1/Morvane\.1(\.gz)?"
expect python3-vantrel "lib/python3/dist-packages/vantrel/__init__\.py" "lib/python3/dist-packages/vantrel/py\.typed" \
  "lib/python3/dist-packages/vantrel/pytest_plugin\.py" "lib/python3/dist-packages/vantrel-[0-9.]+\.dist-info/entry_points\.txt"

# The library needs no Qt; the programs name the library's package; shlibdeps ran.
depends() { dpkg-deb -f "$(ls "$work"/"$1"_*.deb)" Depends; }
depends libq417tov32-1 | grep -qi qt && fail "libq417tov32-1 depends on Qt: $(depends libq417tov32-1)"
for package in vantrel morvane libq417tov32-dev python3-vantrel; do
  depends "$package" | grep -q "libq417tov32-1 (= " || fail "$package does not depend on libq417tov32-1: $(depends "$package")"
done
depends vantrel | grep -q "libc6 (>=" || fail "vantrel's dependencies were not computed: $(depends vantrel)"
depends morvane | grep -q "libqt6widgets6" || fail "morvane does not depend on Qt Widgets: $(depends morvane)"
echo "packages hold what they promise"
