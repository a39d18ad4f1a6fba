"""Exceptions for the library's result codes: one class per kind of failure."""

from __future__ import annotations

import builtins
from typing import Optional

from . import _library as lib

# What the device's disk operating system means by its error numbers.
DOS_MEANINGS = {
    2: "not found",
    3: "path not found",
    5: "access denied",
    13: "invalid data",
    16: "it is the current directory",
    39: "disk full",
    80: "file exists",
}


class Error(Exception):
    """Any failed device call. ``code`` is the library's result code."""

    def __init__(self, code: int, what: str, text: str, cause: str = "") -> None:
        self.code = code
        self.what = what
        self.text = text
        self.cause = cause
        message = f"{what}: result {code}: {text}" if what else f"result {code}: {text}"
        super().__init__(message + (f": {cause}" if cause else ""))


class DeviceError(Error):
    """The device refused: ``code`` is its DOS error number (2 file not found, ...)."""


class LinkError(Error):
    """-1: no link, no answer, CAN, or a broken exchange; ``cause`` says why when the PC knows."""


class Cancelled(Error):
    """-3: the call was cancelled (Ctrl-C, or Device.cancel() from another thread)."""


class Interrupted(Cancelled, KeyboardInterrupt):
    """A call cancelled by Ctrl-C: caught as Cancelled and as KeyboardInterrupt alike."""


class TimeoutError(Error, builtins.TimeoutError):  # noqa: A001 - the name the API promises
    """-5: the call's time limit (Device(timeout=...)) ran out."""


class BusyError(Error):
    """-6: another call runs, or another program holds the link; ``holder_pid`` names it (0 unknown)."""

    def __init__(self, code: int, what: str, text: str, cause: str = "", holder_pid: int = 0) -> None:
        super().__init__(code, what, text, cause)
        self.holder_pid = holder_pid


class PcError(Error):
    """-16: the PC side failed (a local file, the disk, a name); ``errno`` and ``cause`` say why."""

    def __init__(self, code: int, what: str, text: str, cause: str = "", errno: int = 0) -> None:
        super().__init__(code, what, text, cause)
        self.errno = errno


_TEXTS = {
    lib.ERR_COMM: "communication error",
    -2: "batteries low",
    lib.CANCELLED: "cancelled",
    -4: "flash memory fault",
    lib.TIMEOUT: "time limit ran out",
    lib.BUSY: "the link is busy",
    lib.ERR_PC: "PC-side error",
}


def result_text(code: int) -> str:
    """What a result code means, in a few words."""
    if code > 0:
        meaning = DOS_MEANINGS.get(code)
        return f"device error {code}" + (f" ({meaning})" if meaning else "")
    return _TEXTS.get(code, f"result code {code}")


def error_for(
    code: int, what: str, *, cause: str = "", errno: int = 0, holder_pid: int = 0, interrupted: bool = False
) -> Error:
    """The exception for a failed call's result code."""
    text = result_text(code)
    if code > 0:
        return DeviceError(code, what, text, cause)
    if code == lib.ERR_COMM:
        return LinkError(code, what, text, cause)
    if code == lib.CANCELLED:
        return (Interrupted if interrupted else Cancelled)(code, what, text, cause)
    if code == lib.TIMEOUT:
        return TimeoutError(code, what, text, cause)
    if code == lib.BUSY:
        return BusyError(code, what, text, cause, holder_pid)
    if code == lib.ERR_PC:
        return PcError(code, what, text, cause, errno)
    return Error(code, what, text, cause)


def describe_process(pid: int) -> Optional[str]:
    """"NAME (pid N)" for a live process, from /proc; None when it cannot be read."""
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as comm:
            return f"{comm.read().strip()} (pid {pid})"
    except OSError:
        return None
