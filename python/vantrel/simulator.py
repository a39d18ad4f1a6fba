"""vantrel-sim, the device emulator, as a child process on a pseudo-terminal of its own with
its disk in a folder: for tests, benches and demos."""

from __future__ import annotations

import ctypes
import os
import selectors
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path
from typing import Any, Optional, Sequence, Union

PROGRAM_VARIABLE = "VANTREL_SIM"
# The emulator prints its line's path as soon as the line is open.
_START_SECONDS = 10
_STOP_SECONDS = 5


class SimulatorError(RuntimeError):
    """vantrel-sim could not be found or started."""



_PR_SET_PDEATHSIG = 1


def _end_with_parent() -> None:
    """In the child: a test process that dies without stopping its emulator takes it along."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass

def find_program() -> str:
    """vantrel-sim at $VANTREL_SIM, else on PATH."""
    named = os.environ.get(PROGRAM_VARIABLE)
    if named:
        if not os.access(named, os.X_OK):
            raise SimulatorError(f"{PROGRAM_VARIABLE} names {named}, which is no program")
        return named
    found = shutil.which("vantrel-sim")
    if not found:
        raise SimulatorError(f"vantrel-sim is not on PATH: install the vantrel package or set {PROGRAM_VARIABLE}")
    return found


def options_to_args(options: dict[str, Any]) -> list[Union[str, bytes]]:
    """pace=38400 -> --pace 38400, silent=True -> --silent, status_for=["2=5", "8=2"] repeats;
    False and None leave an option out; bytes go as they are (CP932 names)."""
    args: list[Union[str, bytes]] = []
    for key, value in options.items():
        flag = "--" + key.replace("_", "-")
        if value is None or value is False:
            continue
        if value is True:
            args.append(flag)
            continue
        values = value if isinstance(value, (list, tuple)) else [value]
        for v in values:
            args += [flag, v if isinstance(v, bytes) else os.fspath(v) if isinstance(v, os.PathLike) else str(v)]
    return args


class Simulator:
    """One emulated device. port is a stable path (a link to the emulator's pseudo-terminal,
    the same across restarts); root the folder that holds its disk."""

    def __init__(self, folder: Optional[os.PathLike[str] | str] = None, program: Optional[str] = None) -> None:
        self._own_folder: Optional[tempfile.TemporaryDirectory[str]] = None
        if folder is None:
            self._own_folder = tempfile.TemporaryDirectory(prefix="vantrel-sim-")
            folder = self._own_folder.name
        self.folder = Path(folder)
        self.root = self.folder / "disk"
        self.root.mkdir(exist_ok=True)
        self.port = str(self.folder / "port")
        self.program = program or find_program()
        self.tty: Optional[str] = None
        self.args: list[Union[str, bytes]] = []
        self._process: Optional[subprocess.Popen[bytes]] = None

    def __enter__(self) -> "Simulator":
        if self._process is None:
            self.start()
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    @property
    def running(self) -> bool:
        return self._process is not None and self._process.poll() is None

    @property
    def pid(self) -> Optional[int]:
        return self._process.pid if self._process else None

    def start(self, extra_args: Sequence[Union[str, bytes]] = (), **options: Any) -> None:
        """Starts the emulator with options (see vantrel-sim --help: pace=38400,
        silent_after_block=3, status_for=["2=5"], ...) and waits until its line is open."""
        if self.running:
            raise SimulatorError("the emulator runs already: stop() or restart() it")
        self.args = ["--root", str(self.root), "--link", self.port] + options_to_args(options) + list(extra_args)
        process = subprocess.Popen(
            [self.program, *self.args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=_end_with_parent,
        )
        line = _first_line(process, _START_SECONDS)
        if not line:
            process.kill()
            _, errors = process.communicate()
            raise SimulatorError(
                f"{self.program} {' '.join(map(os.fsdecode, self.args))} did not start: {errors.decode(errors='replace').strip()}")
        self.tty = line
        self._process = process
        assert process.stdout is not None
        process.stdout.close()

    def stop(self) -> None:
        """Stops the emulator (SIGTERM); the disk folder stays."""
        process, self._process = self._process, None
        if process is None:
            return
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(_STOP_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process.stderr:
            process.stderr.close()
        self.tty = None

    def restart(self, extra_args: Sequence[Union[str, bytes]] = (), **options: Any) -> None:
        """Starts the emulator again with these options (only these), over the same disk."""
        self.stop()
        self.start(extra_args, **options)

    def close(self) -> None:
        """Stops the emulator and removes the folder this object made."""
        self.stop()
        if self._own_folder is not None:
            self._own_folder.cleanup()
            self._own_folder = None

    def __repr__(self) -> str:
        return f"<vantrel Simulator {self.port} {'running' if self.running else 'stopped'}>"


def _first_line(process: subprocess.Popen[bytes], seconds: float) -> str:
    assert process.stdout is not None
    out = process.stdout
    line = b""
    with selectors.DefaultSelector() as selector:
        selector.register(out, selectors.EVENT_READ)
        while not line.endswith(b"\n"):
            if not selector.select(seconds):
                return ""
            chunk = os.read(out.fileno(), 256)
            if not chunk:
                break
            line += chunk
    return line.decode(errors="replace").strip()
