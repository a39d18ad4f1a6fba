"""The link to one device: which port, and how a call reaches the device. open_link() is the
one place that decides: through the link holder that serves the port, else through the
library in this process."""

from __future__ import annotations

import ctypes
import os
import re
import threading
from typing import Any, Callable, Optional, Sequence, Union

from . import _calls, _holder
from . import _library as lib

PortSpec = Union[int, str, "os.PathLike[str]"]

BAUD_CODES = {38400: 3, 19200: 4, 9600: 5, 4800: 6, 2400: 7, 1200: 8, 600: 9, 300: 10}
MAX_PORT_NUMBER = 255
_NETWORK_PREFIXES = ("rfc2217://", "socket://")
_COM_NAME = re.compile(r"(?i)^com(\d+)$")
_ports_lock = threading.Lock()


def _port_variable(n: int) -> str:
    return f"VANTREL_COM{n}"


def resolve_port(port: PortSpec) -> tuple[int, str]:
    """The library's port number for port, and the path it opens. A path or network name is
    published as VANTREL_COM<n> of this process, in the first n that is free or names it."""
    if isinstance(port, bool):
        raise TypeError("port: a port number, COMn, a device path or rfc2217:// or socket://")
    if isinstance(port, int) or (isinstance(port, str) and _COM_NAME.match(port)):
        n = port if isinstance(port, int) else int(_COM_NAME.match(port).group(1))  # type: ignore[union-attr]
        if not 1 <= n <= MAX_PORT_NUMBER:
            raise ValueError(f"port: 1 to {MAX_PORT_NUMBER}, not {n}")
        return n, os.environ.get(_port_variable(n)) or f"/dev/ttyS{n - 1}"
    name = os.fspath(port)
    if not isinstance(name, str) or not name:
        raise ValueError("port: a port number, COMn, a device path or rfc2217:// or socket://")
    path = name if name.startswith(_NETWORK_PREFIXES) else os.path.abspath(name)
    with _ports_lock:
        for n in range(1, MAX_PORT_NUMBER + 1):
            current = os.environ.get(_port_variable(n))
            if current == path:
                return n, path
        for n in range(1, MAX_PORT_NUMBER + 1):
            if not os.environ.get(_port_variable(n)):
                os.environ[_port_variable(n)] = path
                return n, path
    raise ValueError(f"port: every VANTREL_COM1 to VANTREL_COM{MAX_PORT_NUMBER} is taken")


def baud_code(baud: int) -> int:
    try:
        return BAUD_CODES[baud]
    except KeyError:
        speeds = ", ".join(str(b) for b in BAUD_CODES)
        raise ValueError(f"baud: one of {speeds}, not {baud}") from None


def _out_buffer(size: int) -> ctypes.Array[ctypes.c_char]:
    return ctypes.create_string_buffer(size)


# Each export: how its own arguments become ctypes values, and what it hands back on success.
# args are plain Python values (bytes for names and paths, ints), so another kind of link can
# carry the same (name, args) pairs.
def _plain(name: str) -> Callable[..., tuple[Callable[..., int], Callable[[], tuple[Any, ...]]]]:
    def prepare(library: ctypes.CDLL, lead: Sequence[Any], *args: Any) -> Any:
        fn = getattr(library, name)
        return (lambda r: fn(*lead, *args, r)), (lambda: ())

    return prepare


def _prepare_ver(library: ctypes.CDLL, lead: Sequence[Any]) -> Any:
    room = _out_buffer(lib.VERSION_SIZE)
    return (lambda r: library.u_ver(*lead, room, r)), (lambda: (room.raw,))


def _prepare_gtime(library: ctypes.CDLL, lead: Sequence[Any]) -> Any:
    room = _out_buffer(lib.DATE_TIME_SIZE)
    return (lambda r: library.u_gtime(*lead, room, r)), (lambda: (room.raw,))


def _prepare_stime(library: ctypes.CDLL, lead: Sequence[Any], bcd: bytes) -> Any:
    data = ctypes.create_string_buffer(bytes(bcd), lib.DATE_TIME_SIZE)
    return (lambda r: library.u_stime(*lead, data, r)), (lambda: ())


def _prepare_gpower(library: ctypes.CDLL, lead: Sequence[Any]) -> Any:
    power = ctypes.c_int32(0)
    return (lambda r: library.u_gpower(*lead, ctypes.byref(power), r)), (lambda: (power.value,))


def _prepare_gsysfile(library: ctypes.CDLL, lead: Sequence[Any]) -> Any:
    room = _out_buffer(lib.SYSFILE_SIZE)
    return (lambda r: library.u_gsysfile(*lead, room, r)), (lambda: (room.raw,))


def _prepare_ssysfile(library: ctypes.CDLL, lead: Sequence[Any], data: bytes) -> Any:
    block = ctypes.create_string_buffer(bytes(data), lib.SYSFILE_SIZE)
    return (lambda r: library.u_ssysfile(*lead, block, r)), (lambda: ())


def _prepare_dir(library: ctypes.CDLL, lead: Sequence[Any], path: bytes, slots: int) -> Any:
    # Filled with 0xFF: the library stores no entry that reads so, so an untouched slot shows.
    size = slots * lib.DIR_ENTRY_SIZE
    room = ctypes.create_string_buffer(b"\xff" * size, size) if size else None
    free = ctypes.c_int32(0)
    return (
        lambda r: library.u_dir(*lead, path, room, size, ctypes.byref(free), r),
        lambda: (room.raw if room is not None else b"", free.value),
    )


def _prepare_chkdsk(library: ctypes.CDLL, lead: Sequence[Any], sub: int) -> Any:
    kind = ctypes.c_int32(0)
    name = _out_buffer(lib.PROBLEM_NAME_SIZE)
    counts = (ctypes.c_int32 * 2)()
    return (
        lambda r: library.u_chkdsk(*lead, sub, ctypes.byref(kind), name, counts, r),
        lambda: (kind.value, name.value, (counts[0], counts[1])),
    )


_PREPARE: dict[str, Callable[..., Any]] = {
    "u_nego": _plain("u_nego"),
    "u_end": _plain("u_end"),
    "u_reset": _plain("u_reset"),
    "u_ver": _prepare_ver,
    "u_del": _plain("u_del"),
    "u_mkdir": _plain("u_mkdir"),
    "u_rmdir": _plain("u_rmdir"),
    "u_chdir": _plain("u_chdir"),
    "u_copy": _plain("u_copy"),
    "u_ren": _plain("u_ren"),
    "u_dir": _prepare_dir,
    "u_chkdsk": _prepare_chkdsk,
    "u_format": _plain("u_format"),
    "u_stdform": _plain("u_stdform"),
    "u_download": _plain("u_download"),
    "u_upload": _plain("u_upload"),
    "u_gtime": _prepare_gtime,
    "u_stime": _prepare_stime,
    "u_gpower": _prepare_gpower,
    "u_gsysfile": _prepare_gsysfile,
    "u_ssysfile": _prepare_ssysfile,
}


class Reply:
    """One export's outcome and, on success, its outputs."""

    def __init__(self, outcome: _calls.Outcome, outputs: tuple[Any, ...]) -> None:
        self.value = outcome.value
        self.result = outcome.result
        self.errno = outcome.errno
        self.cause = outcome.cause
        self.interrupted = outcome.interrupted
        self.progress_error = outcome.progress_error
        self.outputs = outputs


class LibraryLink:
    """Calls the library in this process, which opens the port itself."""

    held = False  # no holder has the link: this process negotiates and ends it
    refusal = ""
    holder_pid = 0

    def __init__(self, port: int, path: str, baud: int) -> None:
        self.port = port
        self.path = path
        self.baud_code = baud_code(baud)

    def call(self, name: str, view_mode: int, *args: Any, progress: Optional[_calls.Progress] = None) -> Reply:
        library = lib.library()
        invoke, collect = _PREPARE[name](library, (None, self.port, view_mode, self.baud_code), *args)
        outcome = _calls.run(self, invoke, progress)
        return Reply(outcome, collect() if outcome.result == 0 else ())

    def cancel(self) -> bool:
        return _calls.cancel(self)

    def holder(self) -> int:
        """The process holding the link after a -6 (0 for none)."""
        return int(lib.library().q417_link_holder(self.port, None))


Link = Union[LibraryLink, "_holder.HolderLink", "_holder.RefusedHolder"]


def open_link(port: PortSpec, baud: int) -> Link:
    """The link for port: the link holder's when one serves it (it has the link and its own
    line speed), else the library's in this process."""
    baud_code(baud)
    n, path = resolve_port(port)
    served = _holder.connect(n, path, baud)
    return served if served is not None else LibraryLink(n, path, baud)
