#!/bin/sh
# Runs pytest files of tests/python with Debian's interpreter against the build's library and
# emulator (and the vantrel program, for the link holder); its temporary files go into $TMPDIR
# and are removed, nothing into the tree.
#   run_pytest.sh SOURCE_ROOT LIBRARY EMULATOR CLI TEST_FILE...
# Exits 77 (skipped) when /usr/bin/python3 lacks pytest.
set -u
root=$1 library=$2 emulator=$3 cli=$4
shift 4
python=/usr/bin/python3
if ! "$python" -c 'import pytest' 2>/dev/null; then
  echo "SKIP: $python lacks pytest (scripts/deps.sh installs python3-pytest)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VANTREL_LIBRARY="$library" VANTREL_SIM="$emulator" VANTREL_TEST_CLI="$cli" PYTHONDONTWRITEBYTECODE=1
export PYTHONPATH="$root/python:$root/tests/python"
cd "$root/tests/python" || exit 2
"$python" -m pytest -p no:cacheprovider -p vantrel.pytest_plugin --basetemp="$work/pytest" -q "$@"
