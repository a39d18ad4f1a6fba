#!/bin/sh
# Builds the Debian packages from the build tree and checks that each holds what the README
# promises, depends on what it needs, and carries what Debian asks of every package: its own
# description, a machine-readable copyright file, a changelog; with lintian on the machine,
# that lintian finds no error.
#   deb_contents_test.sh BUILD_DIR
set -eu
build_dir=$1
for tool in cpack dpkg-deb dpkg-shlibdeps pkg-config gzip; do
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
depends vantrel | grep -q "libfuse3" || fail "vantrel does not depend on libfuse3: $(depends vantrel)"
# A mount without root needs fusermount3, which only fuse3 has.
[ "$(dpkg-deb -f "$(ls "$work"/vantrel_*.deb)" Recommends)" = fuse3 ] || fail "vantrel does not recommend fuse3"

# Each package: its own summary, a copyright file in Debian's machine-readable format with the
# licence, and a changelog whose latest entry is the package's version.
summaries=
for deb in "$work"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package) version=$(dpkg-deb -f "$deb" Version)
  summaries="$summaries$(dpkg-deb -f "$deb" Description | head -n 1)
"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 2 ] || fail "$package has no long description"
  dpkg-deb -f "$deb" Maintainer Homepage | grep -q localhost && fail "$package names localhost: $(dpkg-deb -f "$deb" Maintainer)"
  [ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "$package has no Homepage"
  rm -rf "$work/root" && mkdir "$work/root" && dpkg-deb -x "$deb" "$work/root"
  doc=$work/root/usr/share/doc/$package
  head -n 1 "$doc/copyright" 2>/dev/null | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "$package has no machine-readable copyright file"
  grep -q "^License: Expat" "$doc/copyright" && grep -q "^ Permission is hereby granted" "$doc/copyright" ||
    fail "$package's copyright file lacks the licence"
  first=$(gzip -dc "$doc/changelog.Debian.gz" 2>/dev/null | head -n 1)
  case $first in
    "q417tov32 ($version) "*) ;;
    *) fail "$package $version: changelog.Debian.gz starts with '$first'" ;;
  esac
done
[ "$(printf '%s' "$summaries" | sort -u | wc -l)" -eq 6 ] || fail "packages share a summary: $summaries"

# The library's package tells dpkg-shlibdeps which package a program built against it needs.
dpkg-deb --ctrl-tarfile "$(ls "$work"/libq417tov32-1_*.deb)" | tar -xO ./shlibs >"$work/shlibs" 2>/dev/null ||
  fail "libq417tov32-1 has no shlibs file"
grep -Eq "^libq417tov32 1 libq417tov32-1 \(>= [0-9]" "$work/shlibs" || fail "shlibs: $(cat "$work/shlibs")"

# The pkg-config file names the folders the packages fill, as plain paths.
rm -rf "$work/root" && mkdir "$work/root"
for package in libq417tov32-dev libq417tov32-1; do dpkg-deb -x "$(ls "$work"/"$package"_*.deb)" "$work/root"; done
pc=$(find "$work/root" -name q417tov32.pc)
grep -q '\.\.' "$pc" && fail "q417tov32.pc climbs folders: $(cat "$pc")"
grep -q '^prefix=/usr$' "$pc" || fail "q417tov32.pc: $(cat "$pc")"
libdir=$(PKG_CONFIG_LIBDIR=${pc%/*} pkg-config --variable=libdir q417tov32)
includedir=$(PKG_CONFIG_LIBDIR=${pc%/*} pkg-config --variable=includedir q417tov32)
[ -e "$work/root$libdir/libq417tov32.so" ] && [ -f "$work/root$includedir/q417tov32.h" ] ||
  fail "q417tov32.pc names $libdir and $includedir, where the packages put no library or header"

if command -v lintian >/dev/null; then
  # Root's run says it would rather not run as root; that is no finding. lintian leaves files
  # in its temporary folder.
  mkdir "$work/tmp"
  TMPDIR=$work/tmp lintian --tag-display-limit 0 "$work"/*.deb >"$work/lintian" 2>&1 || true
  grep -q "^E: " "$work/lintian" && { cat "$work/lintian"; fail "lintian finds errors"; }
fi
echo "packages hold what they promise"
