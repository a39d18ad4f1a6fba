"""What every Python test shares: a shared-state object of this run's own (so runs side by
side never meet, and the runtime folder keeps nothing), and a device on the emulator."""

from __future__ import annotations

import os
from pathlib import Path
from typing import Iterator

import pytest

import vantrel

_STATE = f"vantrel-pytest-{os.getpid()}"
os.environ["VANTREL_SHARED_STATE"] = _STATE

pytest_plugins = ["pytester"]


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    for place in ([Path(runtime) / _STATE] if runtime else []) + [Path("/dev/shm") / _STATE]:
        place.unlink(missing_ok=True)


@pytest.fixture
def dev(vantrel_sim) -> Iterator[vantrel.Device]:
    with vantrel.Device(vantrel_sim.port) as device:
        yield device


def write_file(path: Path, size: int) -> bytes:
    data = bytes((i * 31 + 7) & 0xFF for i in range(size))
    path.write_bytes(data)
    return data
