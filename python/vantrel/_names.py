"""Device names: CP932 bytes with backslashes on the wire, str in scripts. Names are joined and
split only as str, never as bytes: a CP932 double-byte character may end in 0x5C."""

from __future__ import annotations

import os
from typing import Union

ENCODING = "cp932"
# Bytes that are no CP932 survive the round trip from a listing back to the device.
_ERRORS = "surrogateescape"
SEPARATOR = "\\"

DeviceName = Union[str, bytes]


def decode(raw: bytes) -> str:
    return raw.decode(ENCODING, _ERRORS)


def encode(name: DeviceName) -> bytes:
    if isinstance(name, bytes):
        return name
    if not isinstance(name, str):
        raise TypeError(f"a device name is str or bytes, not {type(name).__name__}")
    try:
        return name.encode(ENCODING, _ERRORS)
    except UnicodeEncodeError as error:
        raise ValueError(f"{name!r} cannot be written in CP932: {error.reason}") from None


def text(name: DeviceName) -> str:
    return decode(name) if isinstance(name, bytes) else name


def join(folder: str, name: str) -> str:
    if not folder:
        return name
    if folder.endswith((SEPARATOR, ":")):
        return folder + name
    return folder + SEPARATOR + name


def basename(path: str) -> str:
    cut = max(path.rfind(SEPARATOR), path.rfind(":"))
    return path[cut + 1 :]


def entries_of(folder: str) -> str:
    """The pattern that lists a directory's entries."""
    return join(folder, "*.*")


def is_pattern(path: str) -> bool:
    return "*" in path or "?" in path


def local_path(path: Union[str, "os.PathLike[str]"]) -> bytes:
    return os.fsencode(path)
