#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the packaging need; does nothing when
# they are present. apt's output is shown only when it fails.
set -euo pipefail
packages=(
  cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev  # build
  libedit-dev libfuse3-dev fuse3                                    # vantrel's shell and mount
  fonts-ipafont-gothic xvfb xauth openbox x11-apps xdotool netpbm   # dialogs under a window manager
  ser2net rsync                                                     # network serial ports; rsync onto the mount
  dpkg-dev file desktop-file-utils bash-completion man-db lintian    # packaging and its checks
  clang libclang-rt-14-dev clang-format clang-tidy abigail-tools     # sanitizers, fuzzing, format, lint, ABI
  fluxbox qt6-l10n-tools                                            # a second window manager; lrelease
  python3-venv python3-pip python3-setuptools python3-pytest        # the Python package and its tests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "deps.sh: install them as root with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt=(sudo "${apt[@]}")
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "deps.sh: installing ${missing[*]}"
if ! { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "deps.sh: apt-get failed; the packages still missing: ${missing[*]}" >&2
  exit 1
fi
