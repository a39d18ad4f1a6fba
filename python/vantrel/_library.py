"""The one place that loads libq417tov32 and declares its exports for ctypes."""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Optional

LIBRARY_NAME = "libq417tov32.so.1"
LIBRARY_VARIABLE = "VANTREL_LIBRARY"

# Sizes and codes of include/q417tov32.h.
DIR_ENTRY_SIZE = 22
PROBLEM_NAME_SIZE = 513
SYSFILE_SIZE = 512
VERSION_SIZE = 8
DATE_TIME_SIZE = 6

OK = 0
ERR_COMM = -1
CANCELLED = -3
TIMEOUT = -5
BUSY = -6
ERR_PC = -16

_i32 = ctypes.c_int32
_p_i32 = ctypes.POINTER(ctypes.c_int32)
_str = ctypes.c_char_p
_buf = ctypes.c_void_p
# owner, port, viewMode, baudCode come first in every export, result last.
_lead = [ctypes.c_void_p, _i32, _i32, _i32]

PROGRESS_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int64, ctypes.c_int64)

_EXPORTS = {
    "u_nego": [],
    "u_end": [],
    "u_reset": [],
    "u_ver": [_buf],
    "u_del": [_str],
    "u_mkdir": [_str],
    "u_rmdir": [_str],
    "u_chdir": [_str],
    "u_copy": [_str, _str],
    "u_ren": [_str, _str],
    "u_dir": [_str, _buf, _i32, _p_i32],
    "u_chkdsk": [_i32, _p_i32, _buf, _p_i32],
    "u_format": [_i32, _i32, _i32, _i32, _i32],
    "u_stdform": [_i32],
    "u_download": [_str, _str],
    "u_upload": [_str, _str],
    "u_gtime": [_buf],
    "u_stime": [_buf],
    "u_gpower": [_p_i32],
    "u_gsysfile": [_buf],
    "u_ssysfile": [_buf],
}


class LibraryMissing(OSError):
    """libq417tov32.so.1 could not be loaded."""


_loaded: Optional[ctypes.CDLL] = None
_load_lock = threading.Lock()


def _declare(lib: ctypes.CDLL) -> None:
    for name, own in _EXPORTS.items():
        fn = getattr(lib, name)
        fn.argtypes = _lead + own + [_p_i32]
        fn.restype = _i32
    lib.q417_cancel.argtypes = []
    lib.q417_cancel.restype = _i32
    lib.q417_set_progress.argtypes = [PROGRESS_FN, ctypes.c_void_p]
    lib.q417_set_progress.restype = None
    lib.q417_last_pc_cause.argtypes = [ctypes.c_char_p, _i32]
    lib.q417_last_pc_cause.restype = _i32
    lib.q417_link_holder.argtypes = [_i32, _p_i32]
    lib.q417_link_holder.restype = _i32
    lib.q417_is_partial_download.argtypes = [_str]
    lib.q417_is_partial_download.restype = _i32
    lib.q417_version.argtypes = []
    lib.q417_version.restype = ctypes.c_char_p


def library() -> ctypes.CDLL:
    """The library: at $VANTREL_LIBRARY when set, else where the dynamic linker finds it."""
    global _loaded
    with _load_lock:
        if _loaded is None:
            path = os.environ.get(LIBRARY_VARIABLE) or LIBRARY_NAME
            try:
                lib = ctypes.CDLL(path)
            except OSError as error:
                hint = (
                    f"{LIBRARY_VARIABLE} names {path}"
                    if os.environ.get(LIBRARY_VARIABLE)
                    else f"install the library package (libq417tov32-1), or set {LIBRARY_VARIABLE} to its path"
                )
                raise LibraryMissing(f"cannot load {path}: {error} ({hint})") from error
            _declare(lib)
            _loaded = lib
        return _loaded


def last_pc_cause() -> tuple[int, str]:
    """errno and text of the calling thread's last failed export (0 and '' when the PC was not the cause)."""
    room = ctypes.create_string_buffer(1024)
    number = library().q417_last_pc_cause(room, len(room))
    return number, room.value.decode("utf-8", "replace")
