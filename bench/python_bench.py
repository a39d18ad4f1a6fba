#!/usr/bin/python3
"""1 MiB put and get through the Python package against the C floor of the same run (the
library called from C, bench/c_transfer.c), alternately, against vantrel-sim on an unpaced
pseudo-terminal. Prints the medians and python/C per direction.

    /usr/bin/python3 bench/python_bench.py [BUILD_DIR] [ROUNDS]
"""

from __future__ import annotations

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT / "build"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
MIB = 1 << 20

os.environ.setdefault("VANTREL_LIBRARY", str(BUILD / "commands/libq417tov32.so.1"))
os.environ["VANTREL_SHARED_STATE"] = f"vantrel-python-bench-{os.getpid()}"
sys.path.insert(0, str(ROOT / "python"))
sys.dont_write_bytecode = True

import vantrel  # noqa: E402
from vantrel.simulator import Simulator  # noqa: E402


def python_round(port: str, up: Path, back: Path) -> tuple[float, float]:
    with vantrel.Device(port) as dev:
        t0 = time.monotonic()
        dev.put(up, "\\B.BIN")
        t1 = time.monotonic()
        dev.get("\\B.BIN", back)
        t2 = time.monotonic()
    return t1 - t0, t2 - t1


def c_round(port: str, up: Path, back: Path) -> tuple[float, float]:
    env = dict(os.environ, VANTREL_COM1=port)
    out = subprocess.run([str(BUILD / "bench/c_transfer"), str(up), str(back)], env=env, check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def main() -> None:
    with tempfile.TemporaryDirectory() as folder, Simulator(folder, program=str(BUILD / "emulator/vantrel-sim")) as sim:
        up, back = Path(folder) / "up.bin", Path(folder) / "back.bin"
        up.write_bytes(bytes((i * 31 + 7) & 0xFF for i in range(MIB)))
        c, py = [], []
        for _ in range(ROUNDS):
            c.append(c_round(sim.port, up, back))
            py.append(python_round(sim.port, up, back))
            assert back.read_bytes() == up.read_bytes()
        for index, direction in enumerate(("put", "get")):
            c_median = statistics.median(r[index] for r in c)
            py_median = statistics.median(r[index] for r in py)
            print(f"1 MiB {direction}: python {py_median:.3f} s, C {c_median:.3f} s, python/C {py_median / c_median:.3f}"
                  f" (medians of {ROUNDS})")
    state = Path(os.environ.get("XDG_RUNTIME_DIR", "/nonexistent")) / os.environ["VANTREL_SHARED_STATE"]
    for place in (state, Path("/dev/shm") / os.environ["VANTREL_SHARED_STATE"]):
        place.unlink(missing_ok=True)


if __name__ == "__main__":
    main()
