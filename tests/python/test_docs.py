"""docs/python.md: its lab test module passes against the emulator, and its scripts compile."""

from __future__ import annotations

import re
from pathlib import Path

DOC = Path(__file__).resolve().parents[2] / "docs" / "python.md"


def _blocks() -> list[str]:
    return re.findall(r"```python\n(.*?)```", DOC.read_text(encoding="utf-8"), re.S)


def test_scripts_compile():
    scripts = [b for b in _blocks() if b.startswith("#!/usr/bin/env python3")]
    assert len(scripts) == 2
    for script in scripts:
        compile(script, "script", "exec")


def test_lab_module_passes(pytester):
    (module,) = [b for b in _blocks() if b.startswith("# test_station.py")]
    pytester.makepyfile(test_station=module)
    result = pytester.runpytest_subprocess("-p", "vantrel.pytest_plugin", "-p", "no:cacheprovider")
    result.assert_outcomes(passed=3)
