"""A Vantrel device as an object: one method per device command, exceptions for failures."""

from __future__ import annotations

import datetime
import math
import os
import struct
import threading
from dataclasses import dataclass
from typing import Any, Iterator, Optional, Union

from . import _clock, _names
from . import _library as lib
from ._calls import Progress, refuse_in_callback
from ._link import Link, PortSpec, Reply, open_link
from ._names import DeviceName
from .errors import BusyError, Error, LinkError, describe_process, error_for

LocalPath = Union[str, "os.PathLike[str]"]

ATTRIBUTE_READ_ONLY = 0x01
ATTRIBUTE_DIRECTORY = 0x10

# The first wait for a greeting is short, so that a link a killed program left costs a few
# seconds (it is ended, and the device greets again); without a timeout the three steps add
# up to the negotiation's whole limit.
_FIRST_GREETING_SECONDS = 3
_END_LEFT_LINK_SECONDS = 2
_NEGOTIATION_SECONDS = 10
# Ending the link after a failure must not keep a script waiting for a device that is gone.
_END_AFTER_FAILURE_SECONDS = 3
# Most directories fit at once; a larger one is listed again with room for all of it.
_FIRST_ROOM_ENTRIES = 256
_MAX_DIRECTORY_ENTRIES = 65536
_MAX_LISTING_ATTEMPTS = 3
# DOS paths hold at most 64 bytes, so no real tree is deeper.
_MAX_TREE_DEPTH = 32
# A device that keeps reporting problems must not keep the script running forever.
_MAX_CHECK_STEPS = 100000
_DIR_ENTRY = struct.Struct("<HHIB13s")

PROBLEM_KINDS = ("broken file", "illegal data added", "overlapping files", "illegal link")

# The one Device of this process with an open link: the library keeps one link per process.
_open_device: Optional["Device"] = None
_open_lock = threading.Lock()


@dataclass(frozen=True)
class Entry:
    """One directory entry. name is decoded from CP932 (bytes that are no CP932 kept as
    surrogates, so the name still reaches the device as it was); raw_name is the bytes."""

    name: str
    size: int
    is_dir: bool
    mtime: Optional[datetime.datetime]
    attributes: int
    raw_name: bytes

    @property
    def read_only(self) -> bool:
        return bool(self.attributes & ATTRIBUTE_READ_ONLY)


@dataclass(frozen=True)
class DiskProblem:
    kind: int
    name: str
    raw_name: bytes

    @property
    def description(self) -> str:
        return PROBLEM_KINDS[self.kind] if 0 <= self.kind < len(PROBLEM_KINDS) else f"problem {self.kind}"


@dataclass(frozen=True)
class DiskCheck:
    problems: tuple[DiskProblem, ...]
    destroyed_clusters: int
    floating_clusters: int

    @property
    def clean(self) -> bool:
        return not self.problems and not self.destroyed_clusters and not self.floating_clusters


def _parse_entry(raw: bytes) -> Entry:
    time, date, value, attributes, name = _DIR_ENTRY.unpack(raw)
    raw_name = name.split(b"\0", 1)[0]
    return Entry(
        name=_names.decode(raw_name),
        size=value,
        is_dir=bool(attributes & ATTRIBUTE_DIRECTORY),
        mtime=_clock.from_dos(date, time),
        attributes=attributes,
        raw_name=raw_name,
    )


class Device:
    """A device on port: a number (COMn through $VANTREL_COM<n>), "COMn", a tty path, or
    rfc2217://HOST:PORT or socket://HOST:PORT. timeout limits every call, in seconds (None:
    no limit; the negotiation then takes at most 10 s). The link is negotiated on entry or at
    the first call and ended on exit or close(). When a link holder (`vantrel --persist`, a
    `vantrel shell`) serves the port, every call goes to it instead: no negotiation, no end."""

    def __init__(self, port: PortSpec, baud: int = 19200, timeout: Optional[float] = None) -> None:
        if timeout is not None and not timeout > 0:
            raise ValueError(f"timeout: seconds above 0, or None, not {timeout}")
        self._link: Link = open_link(port, baud)
        self._timeout = timeout
        self._lock = threading.RLock()
        self._open = False
        self._failed = False

    # ---- the link ----

    @property
    def port(self) -> str:
        """The path (or network name) the device is reached at."""
        return self._link.path

    @property
    def is_open(self) -> bool:
        return self._open

    @property
    def holder_pid(self) -> int:
        """The link holder's pid when one serves the port and takes our calls, else 0."""
        return self._link.holder_pid

    def __enter__(self) -> "Device":
        self.open()
        return self

    def __exit__(self, kind: Any, error: Any, trace: Any) -> None:
        # After a failure the end is tried, but its own failure must not hide the first.
        self.close(quiet=error is not None)

    def __repr__(self) -> str:
        return f"<vantrel.Device {self.port} {'open' if self._open else 'closed'}>"

    def open(self) -> None:
        """Negotiates with the device unless the link is open."""
        global _open_device
        refuse_in_callback()
        with self._lock:
            if self._open:
                return
            if self._link.refusal:
                self._failed = True
                raise error_for(lib.ERR_COMM, f"connect {self.port}", cause=self._link.refusal)
            if self._link.held:
                # The holder has the link: it is neither negotiated nor ended here.
                self._open = True
                return
            with _open_lock:
                other = _open_device
                if other is not None and other is not self and other._open:
                    raise BusyError(
                        lib.BUSY, f"connect {self.port}", "the link is busy",
                        f"this process holds the link to {other.port}: close that Device first", os.getpid())
                _open_device = self
            try:
                self._negotiate()
            except BaseException:
                with _open_lock:
                    if _open_device is self:
                        _open_device = None
                raise
            self._open = True
            self._failed = False

    def close(self, quiet: bool = False) -> None:
        """Ends the link (u_end) when it is open. A failed end raises, unless quiet or a
        command failed before (the device may be gone)."""
        global _open_device
        with self._lock:
            if not self._open:
                return
            self._open = False
            if self._link.held:
                return
            with _open_lock:
                if _open_device is self:
                    _open_device = None
            view = self._view_mode()
            if self._failed and (view == 0 or view > _END_AFTER_FAILURE_SECONDS):
                view = _END_AFTER_FAILURE_SECONDS
            reply = self._link.call("u_end", view)
            # A failed end after a failed command says nothing new.
            if not quiet and (reply.interrupted or (reply.result != 0 and not self._failed)):
                self._raise("disconnect", reply)

    def cancel(self) -> bool:
        """Cancels the call this device runs (from another thread): it raises Cancelled within
        about 2 s. False when no call runs."""
        return self._link.cancel()

    def reset(self) -> None:
        """Resets the device; the link stays."""
        self._run("reset", "u_reset")

    def _negotiate(self) -> None:
        limit = None if self._timeout is None else math.ceil(self._timeout)
        if limit is None:
            first, end, second = _FIRST_GREETING_SECONDS, _END_LEFT_LINK_SECONDS, (
                _NEGOTIATION_SECONDS - _FIRST_GREETING_SECONDS - _END_LEFT_LINK_SECONDS)
        else:
            first, end, second = min(limit, _FIRST_GREETING_SECONDS), min(limit, _END_LEFT_LINK_SECONDS), limit
        what = f"connect {self.port}"
        reply = self._link.call("u_nego", first)
        if reply.result == lib.TIMEOUT and not reply.interrupted:
            # A device still linked to a program that ended without ending the link answers
            # an end request and greets again after it.
            ended = self._link.call("u_end", end)
            if ended.result == lib.CANCELLED or ended.interrupted:
                self._raise(what, ended)
            reply = self._link.call("u_nego", second)
        if reply.result != 0 or reply.interrupted:
            cause = ""
            if reply.result == lib.ERR_COMM:
                cause = self._port_problem()
            elif reply.result == lib.TIMEOUT:
                cause = f"the device on {self.port} did not greet: is it on and the cable in?"
            self._raise(what, reply, cause)

    def _port_problem(self) -> str:
        path = self.port
        if "://" in path:
            return ""
        if not os.path.exists(path):
            return f"{path} does not exist"
        if not os.access(path, os.R_OK | os.W_OK):
            return f"{path}: permission denied (the user may need the group that owns it, often dialout)"
        return ""

    def _view_mode(self) -> int:
        return 0 if self._timeout is None else max(1, math.ceil(self._timeout))

    def _raise(self, what: str, reply: Reply, cause: str = "") -> None:
        self._failed = True
        if reply.progress_error is not None:
            raise reply.progress_error
        if reply.result == 0:
            raise KeyboardInterrupt  # Ctrl-C came as the call ended well: the script stops
        holder = 0
        if reply.result == lib.BUSY:
            holder = self._link.holder()
            if not cause:
                named = describe_process(holder) if holder else None
                cause = f"held by {named}" if named else "another program holds the link"
        raise error_for(reply.result, what, cause=cause or reply.cause, errno=reply.errno,
                        holder_pid=holder, interrupted=reply.interrupted)

    def _run(self, what: str, export: str, *args: Any, progress: Optional[Progress] = None) -> Reply:
        refuse_in_callback()
        with self._lock:
            if not self._open:
                self.open()
            reply = self._link.call(export, self._view_mode(), *args, progress=progress)
            if reply.result != 0 or reply.interrupted or reply.progress_error is not None:
                self._raise(what, reply)
            return reply

    # ---- device information ----

    def version_bytes(self) -> bytes:
        """The 8 version bytes: major, minor, then 6 the device defines."""
        return bytes(self._run("version", "u_ver").outputs[0])

    def version(self) -> str:
        """"MAJOR.MINOR" and the other six bytes in hex, as `vantrel version` prints it."""
        raw = self.version_bytes()
        return f"{raw[0]}.{raw[1]} " + " ".join(f"{b:02X}" for b in raw[2:])

    def clock(self) -> datetime.datetime:
        """The device's clock as a naive local datetime (years read as 1951 to 2050)."""
        return _clock.from_bcd(self._run("time", "u_gtime").outputs[0])

    def set_clock(self, moment: Optional[datetime.datetime] = None) -> None:
        """Sets the device's clock to moment (local time), or to the PC's clock now."""
        bcd = _clock.to_bcd(moment or datetime.datetime.now())
        self._run("time --set", "u_stime", bcd)

    def power(self) -> int:
        """The power reading, in the device's own units."""
        return int(self._run("power", "u_gpower").outputs[0])

    def get_sysfile(self) -> bytes:
        """The 512-byte system parameter file."""
        return bytes(self._run("sysfile get", "u_gsysfile").outputs[0])

    def put_sysfile(self, data: bytes, progress: Optional[Progress] = None) -> None:
        """Writes the 512-byte system parameter file."""
        data = bytes(data)
        if len(data) != lib.SYSFILE_SIZE:
            raise ValueError(f"the system file is {lib.SYSFILE_SIZE} bytes, not {len(data)}; nothing sent")
        self._run("sysfile put", "u_ssysfile", data, progress=progress)

    # ---- the disk ----

    def listdir(self, path: DeviceName = "\\") -> list[Entry]:
        """The entries of directory path (or those a pattern with * or ? matches), without
        "." and ".."."""
        return [e for e in self._list(path)[0] if e.name not in (".", "..")]

    def free_space(self) -> int:
        """The bytes free on the device's disk."""
        return self._list("\\", slots=0)[1]

    def _list(self, path: DeviceName, slots: Optional[int] = None) -> tuple[list[Entry], int]:
        shown = _names.text(path)
        pattern = shown if _names.is_pattern(shown) else _names.entries_of(shown)
        raw_pattern = _names.encode(path) if isinstance(path, bytes) and _names.is_pattern(shown) else _names.encode(pattern)
        room = _FIRST_ROOM_ENTRIES if slots is None else slots
        for attempt in range(_MAX_LISTING_ATTEMPTS):
            reply = self._run(f"ls {shown}", "u_dir", raw_pattern, room)
            count = reply.value
            data, free = reply.outputs
            if slots == 0:
                return [], free
            problem = ""
            if count < 0 or count > _MAX_DIRECTORY_ENTRIES:
                problem = f"the device claims {count} entries in one directory"
            elif count > room:
                if attempt + 1 < _MAX_LISTING_ATTEMPTS:
                    room = count
                    continue
                problem = f"the device's entry count changed on each of {_MAX_LISTING_ATTEMPTS} listings"
            else:
                entries = []
                for i in range(count):
                    raw = data[i * lib.DIR_ENTRY_SIZE : (i + 1) * lib.DIR_ENTRY_SIZE]
                    if raw == b"\xff" * lib.DIR_ENTRY_SIZE:
                        problem = f"the device claims {count} entries and sent {i}"
                        break
                    entries.append(_parse_entry(raw))
                if not problem:
                    return entries, free
            self._failed = True
            raise LinkError(lib.ERR_COMM, f"ls {shown}", "communication error", problem)
        raise AssertionError("unreachable")

    def walk(self, top: str = "\\") -> Iterator[tuple[str, list[str], list[str]]]:
        """Like os.walk, top-down: (directory path, directory names, file names) for top and
        every directory below it. Removing names from the directory list prunes the walk."""
        yield from self._walk(_names.text(top), 0)

    def _walk(self, folder: str, depth: int) -> Iterator[tuple[str, list[str], list[str]]]:
        entries = self.listdir(folder)
        dirs = [e.name for e in entries if e.is_dir]
        files = [e.name for e in entries if not e.is_dir]
        yield folder, dirs, files
        if depth + 1 >= _MAX_TREE_DEPTH:
            return
        for name in dirs:
            yield from self._walk(_names.join(folder, name), depth + 1)

    def check_disk(self) -> DiskCheck:
        """Runs the device's disk check to its end: the problems it found, and its cluster counts."""
        problems = []
        for _ in range(_MAX_CHECK_STEPS):
            reply = self._run("chkdsk", "u_chkdsk", 0)
            kind, raw_name, counts = reply.outputs
            if reply.value == 0:
                return DiskCheck(tuple(problems), counts[0], counts[1])
            problems.append(DiskProblem(kind, _names.decode(raw_name), raw_name))
        self._failed = True
        raise LinkError(lib.ERR_COMM, "chkdsk", "communication error",
                        f"the device reported more than {_MAX_CHECK_STEPS} problems")

    def format(
        self, *, confirm: bool = False, level: int = 1, geometry: Optional[tuple[int, int, int, int]] = None
    ) -> None:
        """Formats the device's disk: everything on it is lost. Nothing is sent unless confirm
        is True. level 1, 2 or 3; geometry (block, sector, cluster, header), else the device's
        standard one."""
        if confirm is not True:
            raise ValueError("format erases the device's disk: pass confirm=True; nothing sent")
        if level not in (1, 2, 3):
            raise ValueError(f"format: level 1, 2 or 3, not {level}")
        if geometry is None:
            self._run("format", "u_stdform", level)
            return
        values = tuple(geometry)
        if len(values) != 4 or not all(isinstance(v, int) and 0 <= v <= 0xFFFF for v in values):
            raise ValueError("format: geometry is (block, sector, cluster, header), each 0 to 65535")
        self._run("format", "u_format", *values, level)

    def remove(self, path: DeviceName) -> None:
        self._run(f"rm {_names.text(path)}", "u_del", _names.encode(path))

    def mkdir(self, path: DeviceName) -> None:
        self._run(f"mkdir {_names.text(path)}", "u_mkdir", _names.encode(path))

    def rmdir(self, path: DeviceName) -> None:
        self._run(f"rmdir {_names.text(path)}", "u_rmdir", _names.encode(path))

    def chdir(self, path: DeviceName) -> None:
        self._run(f"cd {_names.text(path)}", "u_chdir", _names.encode(path))

    def rename(self, old: DeviceName, new: DeviceName) -> None:
        self._run(f"mv {_names.text(old)} {_names.text(new)}", "u_ren", _names.encode(old), _names.encode(new))

    def copy(self, src: DeviceName, dst: DeviceName) -> None:
        self._run(f"cp {_names.text(src)} {_names.text(dst)}", "u_copy", _names.encode(src), _names.encode(dst))

    # ---- transfers ----

    def get(self, device_name: DeviceName, local_path: LocalPath, progress: Optional[Progress] = None) -> None:
        """Copies device_name into local_path (into a folder under the device name's last
        part). The file takes its place only when whole: a failure leaves no file, and a file
        that was there before as it was. progress(done_bytes, total_bytes) is called as
        blocks arrive, on the library's thread; if it raises, the transfer is cancelled and
        its exception raised."""
        shown = _names.text(device_name)
        target = os.fspath(local_path)
        if os.path.isdir(target):
            target = os.path.join(target, _names.basename(shown))
        self._run(f"get {shown}", "u_download", _names.encode(device_name), _names.local_path(target),
                  progress=progress)

    def put(self, local_path: LocalPath, device_name: DeviceName, progress: Optional[Progress] = None) -> None:
        """Copies the regular file local_path onto the device as device_name, with its
        modification time; progress as for get."""
        shown = _names.text(device_name)
        self._run(f"put {shown}", "u_upload", _names.local_path(local_path), _names.encode(device_name),
                  progress=progress)


def is_partial_download(name: Union[str, "os.PathLike[str]"]) -> bool:
    """Whether name is the temporary file of an unfinished download (a copy of a folder onto
    the device leaves such files out)."""
    return bool(lib.library().q417_is_partial_download(os.fsencode(name)))


def library_version() -> str:
    """The release of the libq417tov32 this process loaded, such as "1.1.0"."""
    return lib.library().q417_version().decode("ascii")


__all__ = ["Device", "Entry", "DiskCheck", "DiskProblem", "Error", "is_partial_download", "library_version"]
