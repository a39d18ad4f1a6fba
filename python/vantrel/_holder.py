"""The client of a link holder (docs/link_holder.md): a vantrel process that keeps the link to a
port and runs its user's calls on it, so they need no negotiation and get no -6. The same
socket, folder checks, frames and texts as vantrel's own client."""

from __future__ import annotations

import os
import socket
import stat
import struct
import threading
from dataclasses import dataclass, field
from typing import Any, Optional

from . import _calls
from . import _library as lib

PROTOCOL_VERSION = 1
HELLO_MAGIC = 0x484C4E56
MAX_FRAME_BYTES = 16 << 20
MAX_ITEMS = 16
FOLDER_NAME = "vantrel"
# A holder that takes the connection but never answers must not keep the script waiting.
HANDSHAKE_SECONDS = 5

KIND_HELLO, KIND_WELCOME, KIND_REFUSED, KIND_CALL, KIND_CANCEL, KIND_PROGRESS, KIND_REPLY = range(1, 8)

EXPORTS = {
    name: number
    for number, name in enumerate(
        ("u_nego", "u_end", "u_reset", "u_ver", "u_del", "u_mkdir", "u_rmdir", "u_chdir", "u_copy", "u_ren",
         "u_dir", "u_chkdsk", "u_format", "u_stdform", "u_download", "u_upload", "u_gtime", "u_stime",
         "u_gpower", "u_gsysfile", "u_ssysfile"),
        start=1,
    )
}
# The exports whose output buffer comes back whole, and its size.
_OUTPUT_ROOM = {
    "u_ver": lib.VERSION_SIZE,
    "u_gtime": lib.DATE_TIME_SIZE,
    "u_gsysfile": lib.SYSFILE_SIZE,
    "u_chkdsk": lib.PROBLEM_NAME_SIZE,
}
_OWN_DESCRIPTORS = {b"/dev/stdin": b"0", b"/dev/stdout": b"1", b"/dev/stderr": b"2"}


def ended_text(pid: int) -> str:
    return f"the link holder (pid {pid}) ended"


# ---- where ----


def open_socket_folder() -> Optional[int]:
    """$XDG_RUNTIME_DIR/vantrel opened O_PATH, or None when missing or not ours alone."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not runtime.startswith("/"):
        return None
    try:
        fd = os.open(os.path.join(runtime, FOLDER_NAME), os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return None
    st = os.fstat(fd)
    if st.st_uid != os.geteuid() or st.st_mode & 0o077:
        os.close(fd)
        return None
    return fd


def fnv1a(data: bytes) -> int:
    h = 14695981039346656037
    for c in data:
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def socket_name(port_path: str) -> str:
    """tty-MAJOR-MINOR for a character device (every name of it meets one holder), else
    path-HASH of the path."""
    try:
        st = os.stat(port_path)
        if stat.S_ISCHR(st.st_mode):
            return f"tty-{os.major(st.st_rdev)}-{os.minor(st.st_rdev)}"
    except (OSError, ValueError):
        pass
    return f"path-{fnv1a(os.fsencode(port_path)):016x}"


# ---- frames ----


def frame(kind: int, body: bytes = b"") -> bytes:
    return struct.pack("<IB", len(body) + 1, kind) + body


def _bytes(data: bytes) -> bytes:
    return struct.pack("<I", len(data)) + data


def encode_call(export: str, view_mode: int, umask: int, numbers: list[int], texts: list[bytes],
                output_room: int) -> bytes:
    body = struct.pack("<BiI", EXPORTS[export], view_mode, umask)
    body += struct.pack(f"<I{len(numbers)}i", len(numbers), *numbers)
    body += struct.pack("<I", len(texts)) + b"".join(_bytes(t) for t in texts)
    return frame(KIND_CALL, body + struct.pack("<i", output_room))


class Malformed(Exception):
    """A body short, long or wrong for its kind."""


class _Reader:
    def __init__(self, body: bytes) -> None:
        self.body = body
        self.at = 1

    def take(self, fmt: str) -> Any:
        size = struct.calcsize(fmt)
        if len(self.body) - self.at < size:
            raise Malformed
        values = struct.unpack_from(fmt, self.body, self.at)
        self.at += size
        return values[0] if len(values) == 1 else values

    def bytes(self) -> bytes:
        n = self.take("<I")
        if n > len(self.body) - self.at:
            raise Malformed
        self.at += n
        return self.body[self.at - n : self.at]

    def numbers(self) -> tuple[int, ...]:
        n = self.take("<I")
        if n > MAX_ITEMS:
            raise Malformed
        return tuple(self.take("<i") for _ in range(n))

    def done(self) -> None:
        if self.at != len(self.body):
            raise Malformed


@dataclass
class Welcome:
    version: int
    pid: int
    program: bytes
    port_path: bytes


@dataclass
class HolderReply:
    returned: int
    result: int
    numbers: tuple[int, ...]
    output: bytes
    errno: int
    cause: str


def decode_welcome(body: bytes) -> Welcome:
    r = _Reader(body)
    welcome = Welcome(r.take("<H"), r.take("<i"), r.bytes(), r.bytes())
    r.done()
    return welcome


def decode_refused(body: bytes) -> str:
    r = _Reader(body)
    why = r.bytes()
    r.done()
    return why.decode(errors="replace")


def decode_progress(body: bytes) -> tuple[int, int]:
    r = _Reader(body)
    done, total = r.take("<q"), r.take("<q")
    r.done()
    return done, total


def decode_reply(body: bytes) -> HolderReply:
    r = _Reader(body)
    reply = HolderReply(r.take("<i"), r.take("<i"), r.numbers(), r.bytes(), r.take("<i"),
                        r.bytes().decode(errors="replace"))
    r.done()
    return reply


class FrameReader:
    """Whole frame bodies from a stream socket; None at its end or at a length beyond the
    limit (the stream cannot be trusted further)."""

    def __init__(self, sock: socket.socket) -> None:
        self.sock = sock
        self.pending = b""

    def next(self) -> Optional[bytes]:
        while True:
            if len(self.pending) >= 4:
                (n,) = struct.unpack_from("<I", self.pending)
                if n > MAX_FRAME_BYTES:
                    return None
                if len(self.pending) - 4 >= n:
                    body, self.pending = self.pending[4 : 4 + n], self.pending[4 + n :]
                    return body
            try:
                data = self.sock.recv(65536)
            except OSError:
                return None
            if not data:
                return None
            self.pending += data


# ---- the link ----


def _current_umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def whole_path(path: bytes) -> bytes:
    """The holder works in another folder and has other descriptors: a relative path is made
    whole here, and /dev/stdout names ours through /proc."""
    own = b"/proc/%d/fd/" % os.getpid()
    if path in _OWN_DESCRIPTORS:
        return own + _OWN_DESCRIPTORS[path]
    for prefix in (b"/dev/fd/", b"/proc/self/fd/"):
        if path.startswith(prefix):
            return own + path[len(prefix) :]
    if not path or path.startswith(b"/"):
        return path
    return os.path.join(os.getcwdb(), path)


def _shape(export: str, args: tuple[Any, ...]) -> tuple[list[int], list[bytes], int]:
    """An export's Python arguments as the call's numbers, texts and output room."""
    if export == "u_dir":
        path, slots = args
        return [], [bytes(path)], slots * lib.DIR_ENTRY_SIZE
    if export == "u_download":
        return [], [bytes(args[0]), whole_path(bytes(args[1]))], 0
    if export == "u_upload":
        return [], [whole_path(bytes(args[0])), bytes(args[1])], 0
    numbers = [int(a) for a in args if isinstance(a, int)]
    texts = [bytes(a) for a in args if not isinstance(a, int)]
    return numbers, texts, _OUTPUT_ROOM.get(export, 0)


def _outputs(export: str, reply: HolderReply, room: int) -> tuple[Any, ...]:
    """What LibraryLink hands back for export, from the holder's reply."""

    def number(i: int) -> int:
        return reply.numbers[i] if i < len(reply.numbers) else 0

    def whole(size: int) -> bytes:
        return reply.output[:size].ljust(size, b"\0")

    if export == "u_dir":
        # Slots the holder did not fill read as unwritten, as in the library's own room.
        return reply.output[:room].ljust(room, b"\xff"), number(0)
    if export == "u_chkdsk":
        return number(0), whole(lib.PROBLEM_NAME_SIZE).split(b"\0", 1)[0], (number(1), number(2))
    if export == "u_gpower":
        return (number(0),)
    if export in _OUTPUT_ROOM:
        return (whole(_OUTPUT_ROOM[export]),)
    return ()


@dataclass
class _Exchange:
    progress: Optional[_calls.Progress]
    done: threading.Event = field(default_factory=threading.Event)
    outcome: _calls.Outcome = field(default_factory=_calls.Outcome)
    reply: Optional[HolderReply] = None
    cancel_sent: bool = False


class HolderLink:
    """Sends each call to the holder that serves the port; the holder has the link."""

    def __init__(self, port: int, path: str, baud: int, sock: socket.socket, welcome: Welcome) -> None:
        self.port = port
        self.path = path
        self.baud = baud
        self.welcome = welcome
        self.refusal = ""
        self._sock = sock
        self._frames = FrameReader(sock)
        self._send_lock = threading.Lock()
        self._call_lock = threading.Lock()
        self._running: Optional[_Exchange] = None
        self._gone = False

    @property
    def held(self) -> bool:
        return True

    @property
    def holder_pid(self) -> int:
        return self.welcome.pid

    def holder(self) -> int:
        return self.welcome.pid

    def call(self, name: str, view_mode: int, *args: Any, progress: Optional[_calls.Progress] = None) -> Any:
        from ._link import Reply  # the one shape both links hand back

        _calls.refuse_in_callback()
        numbers, texts, room = _shape(name, args)
        message = encode_call(name, view_mode, _current_umask(), numbers, texts, room)
        with self._call_lock:
            exchange = _Exchange(progress)
            worker = threading.Thread(target=self._exchange, args=(exchange, message), name="vantrel-holder",
                                      daemon=True)
            self._running = exchange
            try:
                worker.start()
                # The exchange runs on its own thread so that Ctrl-C here never cuts a frame.
                while not exchange.done.is_set():
                    try:
                        exchange.done.wait()
                    except KeyboardInterrupt:
                        exchange.outcome.interrupted = True
                        self._send_cancel(exchange)
                worker.join()
            finally:
                self._running = None
        reply = exchange.reply
        outcome = exchange.outcome
        if reply is None or outcome.result != 0:
            return Reply(outcome, ())
        return Reply(outcome, _outputs(name, reply, room))

    def cancel(self) -> bool:
        exchange = self._running
        if exchange is None or exchange.done.is_set():
            return False
        return self._send_cancel(exchange)

    def _send_cancel(self, exchange: _Exchange) -> bool:
        with self._send_lock:
            if exchange.done.is_set() or self._gone:
                return False
            if not exchange.cancel_sent:
                try:
                    self._sock.sendall(frame(KIND_CANCEL))
                except OSError:
                    return False
                exchange.cancel_sent = True
            return True

    def _exchange(self, exchange: _Exchange, message: bytes) -> None:
        outcome = exchange.outcome
        outcome.result, outcome.cause = lib.ERR_COMM, ended_text(self.welcome.pid)
        try:
            if self._gone:
                return
            with self._send_lock:
                self._sock.sendall(message)
            while True:
                body = self._frames.next()
                if body is None:
                    break
                if body[:1] == bytes([KIND_PROGRESS]):
                    self._progress(exchange, *decode_progress(body))
                    continue
                if body[:1] == bytes([KIND_REPLY]):
                    reply = decode_reply(body)
                    exchange.reply = reply
                    outcome.value, outcome.result = reply.returned, reply.result
                    outcome.errno, outcome.cause = reply.errno, reply.cause
                    return
                outcome.cause = f"the link holder (pid {self.welcome.pid}) sent what is not a reply"
                break
        except OSError:
            pass
        except Malformed:
            outcome.cause = f"the link holder (pid {self.welcome.pid}) sent what is not a reply"
        finally:
            if exchange.reply is None:
                # The holder is gone, or what it sent cannot be read: nothing more is tried on it.
                self._gone = True
                outcome.value = -1
            exchange.done.set()

    def _progress(self, exchange: _Exchange, done: int, total: int) -> None:
        if exchange.progress is None:
            return
        try:
            with _calls.in_callback():
                exchange.progress(done, total)
        except BaseException as error:  # a failing callback ends the transfer, then is raised
            if exchange.outcome.progress_error is None:
                exchange.outcome.progress_error = error
            self._send_cancel(exchange)


def connect(port: int, path: str, baud: int) -> Optional[Any]:
    """The link through the holder serving path; a RefusedHolder when one answered but turned
    us away; None when none serves it."""
    folder = open_socket_folder()
    if folder is None:
        return None
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        # The folder's descriptor stands for its path: the address stays short.
        sock.connect(f"/proc/self/fd/{folder}/{socket_name(path)}")
        sock.settimeout(HANDSHAKE_SECONDS)
        sock.sendall(frame(KIND_HELLO, struct.pack("<IH", HELLO_MAGIC, PROTOCOL_VERSION)))
        body = FrameReader(sock).next()
        sock.settimeout(None)
    except OSError:
        sock.close()
        return None
    finally:
        os.close(folder)
    if body is None:
        sock.close()
        return None
    try:
        if body[:1] == bytes([KIND_REFUSED]):
            refusal = "the link holder refused: " + decode_refused(body)
        else:
            if body[:1] != bytes([KIND_WELCOME]):
                raise Malformed
            welcome = decode_welcome(body)
            if welcome.version == PROTOCOL_VERSION:
                return HolderLink(port, path, baud, sock, welcome)
            # A client of the holder's own version would be refused too: only its pid ends it.
            refusal = (f"the link holder (pid {welcome.pid}) speaks protocol {welcome.version}, "
                       f"this client {PROTOCOL_VERSION}: end it with `kill {welcome.pid}`")
    except Malformed:
        refusal = "the link holder speaks another protocol; end the vantrel that keeps the link"
    sock.close()
    return RefusedHolder(port, path, refusal)


class RefusedHolder:
    """A holder serves the port but turned us away: no call is made, each fails with why."""

    def __init__(self, port: int, path: str, refusal: str) -> None:
        self.port = port
        self.path = path
        self.refusal = refusal
        self.held = True
        self.holder_pid = 0

    def call(self, name: str, view_mode: int, *args: Any, progress: Optional[_calls.Progress] = None) -> Any:
        from ._link import Reply

        return Reply(_calls.Outcome(value=-1, result=lib.ERR_COMM, cause=self.refusal), ())

    def cancel(self) -> bool:
        return False

    def holder(self) -> int:
        return 0
