"""Device calls through a link holder (`vantrel --persist`): no negotiation or end of our own,
files by the library's rules, progress, cancels, a holder that dies or speaks another protocol."""

from __future__ import annotations

import ctypes
import os
import signal
import socket
import struct
import subprocess
import threading
import time
from pathlib import Path

import pytest

import vantrel
from vantrel import _holder
from vantrel import _library as lib
from vantrel._link import resolve_port
from conftest import write_file

_SLOW_SIZE = 64 * 1024


def _cli(*args: str, check: bool = True) -> subprocess.CompletedProcess:
    done = subprocess.run([os.environ["VANTREL_TEST_CLI"], *args], capture_output=True, text=True, timeout=60)
    if check:
        assert done.returncode == 0, done.stderr
    return done


@pytest.fixture
def runtime(tmp_path, monkeypatch) -> Path:
    folder = tmp_path / "run"
    folder.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(folder))
    return folder


class Holder:
    def __init__(self, port: str, runtime: Path) -> None:
        self.port = port
        self.sockets = runtime / "vantrel"

    def start(self) -> None:
        _cli("--port", self.port, "--persist", "30", "version")
        assert list(self.sockets.iterdir()), "no holder listens"

    def pid(self) -> int:
        out = _cli("ports").stdout
        return int(out.split("link holder pid ", 1)[1].split()[0])

    def gone(self) -> bool:
        for _ in range(500):
            if not self.sockets.exists() or not list(self.sockets.iterdir()):
                return True
            time.sleep(0.02)
        return False

    def stop(self) -> None:
        if self.sockets.exists() and list(self.sockets.iterdir()):
            self.sockets.chmod(0o700)
            _cli("--port", self.port, "disconnect", check=False)
        assert self.gone()


@pytest.fixture
def holder(vantrel_sim, runtime):
    served = Holder(vantrel_sim.port, runtime)
    yield served
    served.stop()


def _direct_negotiation(port: str) -> int:
    """What this process gets when it asks the library itself for the link."""
    n, _ = resolve_port(port)
    result = ctypes.c_int32(0)
    lib.library().u_nego(None, n, 2, 4, ctypes.byref(result))
    return result.value


def test_calls_go_to_the_holder_and_leave_its_link_up(vantrel_sim, holder, tmp_path):
    (vantrel_sim.root / "HELLO.TXT").write_bytes(b"hello\n")
    vantrel_sim.restart()
    holder.start()
    pid = holder.pid()
    for _ in range(2):
        with vantrel.Device(vantrel_sim.port) as dev:
            assert dev.holder_pid == pid
            assert dev.version().startswith("1.")
            assert dev.power() == 3300
            assert [e.name for e in dev.listdir()] == ["HELLO.TXT"]
            dev.mkdir("\\LOG")
            dev.rmdir("\\LOG")
            dev.clock()
            # The port is the holder's: the library in this process gets -6 for it.
            assert _direct_negotiation(vantrel_sim.port) == lib.BUSY
            with pytest.raises(vantrel.DeviceError) as missing:
                dev.remove("\\NONE.TXT")
            assert missing.value.code == 2
    # No end was sent: the same holder still serves.
    assert holder.pid() == pid
    assert "HELLO.TXT" in _cli("--port", vantrel_sim.port, "ls").stdout


def test_files_through_the_holder_follow_the_library_rules(vantrel_sim, holder, tmp_path, monkeypatch):
    write_file(vantrel_sim.root / "DATA.BIN", 3000)
    vantrel_sim.restart()
    holder.start()
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    old_mask = os.umask(0o077)
    try:
        with vantrel.Device(vantrel_sim.port) as dev:
            seen = []
            # A relative path is ours, not the holder's working folder.
            dev.get("\\DATA.BIN", "copy.bin", progress=lambda done, total: seen.append((done, total)))
            assert (work / "copy.bin").read_bytes() == (vantrel_sim.root / "DATA.BIN").read_bytes()
            assert (work / "copy.bin").stat().st_mode & 0o777 == 0o600
            assert seen[-1] == (3000, 3000) and [d for d, _ in seen] == sorted(d for d, _ in seen)
            (work / "keep.bin").write_bytes(b"old")
            with pytest.raises(vantrel.DeviceError):
                dev.get("\\NONE.BIN", "keep.bin")
            with pytest.raises(vantrel.DeviceError):
                dev.get("\\NONE.BIN", "new.bin")
            assert (work / "keep.bin").read_bytes() == b"old"
            assert sorted(p.name for p in work.iterdir()) == ["copy.bin", "keep.bin"]
            write_file(work / "up.bin", 1000)
            dev.put("up.bin", "\\UP.BIN")
            assert (vantrel_sim.root / "UP.BIN").read_bytes() == (work / "up.bin").read_bytes()
            dev.put_sysfile(bytes(range(256)) * 2)
            assert dev.get_sysfile() == bytes(range(256)) * 2
    finally:
        os.umask(old_mask)


@pytest.fixture
def slow_holder(vantrel_sim, holder, tmp_path):
    write_file(vantrel_sim.root / "SLOW.BIN", _SLOW_SIZE)
    vantrel_sim.restart(pace=38400)
    holder.start()
    return holder


def _interrupt(dev: vantrel.Device) -> None:
    os.kill(os.getpid(), signal.SIGINT)


@pytest.mark.parametrize("how", [vantrel.Device.cancel, _interrupt], ids=["cancel", "ctrl_c"])
def test_cancel_through_the_holder(vantrel_sim, slow_holder, tmp_path, how):
    with vantrel.Device(vantrel_sim.port) as dev:
        asked = []

        def soon():
            time.sleep(1)
            asked.append(time.monotonic())
            how(dev)

        threading.Thread(target=soon).start()
        with pytest.raises(vantrel.Cancelled) as raised:
            dev.get("\\SLOW.BIN", tmp_path / "down.bin")
        assert time.monotonic() - asked[0] < 2.5
        assert raised.value.code == lib.CANCELLED
        assert isinstance(raised.value, KeyboardInterrupt) == (how is _interrupt)
        assert not (tmp_path / "down.bin").exists()
        assert not dev.cancel()
        assert dev.power() == 3300


def test_a_holder_that_dies_mid_call_fails_the_call_at_once(vantrel_sim, slow_holder, tmp_path):
    pid = slow_holder.pid()
    with pytest.raises(vantrel.LinkError) as raised:
        with vantrel.Device(vantrel_sim.port) as dev:
            threading.Timer(1, os.kill, (pid, signal.SIGKILL)).start()
            started = time.monotonic()
            try:
                dev.get("\\SLOW.BIN", tmp_path / "down.bin")
            finally:
                assert time.monotonic() - started < 3
    assert raised.value.code == lib.ERR_COMM
    assert raised.value.cause == f"the link holder (pid {pid}) ended"
    # Its socket is left behind; the next holder replaces it.
    for name in slow_holder.sockets.iterdir():
        name.unlink()


def test_a_folder_others_may_enter_is_not_used(vantrel_sim, holder):
    holder.start()
    holder.sockets.chmod(0o755)
    dev = vantrel.Device(vantrel_sim.port)
    assert dev.holder_pid == 0
    # This process goes to the port itself, which the holder keeps.
    with pytest.raises(vantrel.Error):
        dev.open()


def _fake_holder(folder: Path, name: str, answer: bytes) -> threading.Thread:
    folder.mkdir(mode=0o700, exist_ok=True)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    at = os.open(folder, os.O_PATH | os.O_DIRECTORY)
    try:
        server.bind(f"/proc/self/fd/{at}/{name}")  # a short address however deep the folder
    finally:
        os.close(at)
    server.listen(1)

    def serve():
        with server:
            peer, _ = server.accept()
            with peer:
                peer.recv(64)
                peer.sendall(answer)
                peer.recv(64)

    thread = threading.Thread(target=serve)
    thread.start()
    return thread


def _bytes(data: bytes) -> bytes:
    return struct.pack("<I", len(data)) + data


@pytest.mark.parametrize(
    "answer, message",
    [
        (_holder.frame(_holder.KIND_REFUSED, _bytes(b"it speaks protocol 2, this client 1")),
         "the link holder refused: it speaks protocol 2, this client 1"),
        (_holder.frame(_holder.KIND_WELCOME, struct.pack("<Hi", 2, 1) + _bytes(b"vantrel") + _bytes(b"/dev/x")),
         "the link holder (pid 1) speaks protocol 2, this client 1: end it with `kill 1`"),
    ],
    ids=["refused", "other_version"],
)
def test_a_holder_of_another_version_is_a_clear_link_error(vantrel_sim, runtime, answer, message):
    folder = runtime / "vantrel"
    thread = _fake_holder(folder, _holder.socket_name(vantrel_sim.port), answer)
    dev = vantrel.Device(vantrel_sim.port)
    with pytest.raises(vantrel.LinkError) as raised:
        dev.open()
    thread.join()
    assert raised.value.cause == message
    for name in folder.iterdir():
        name.unlink()


def test_socket_names_match_the_holder_rules(vantrel_sim):
    # FNV-1a's own test values.
    assert _holder.fnv1a(b"") == 0xCBF29CE484222325 and _holder.fnv1a(b"a") == 0xAF63DC4C8601EC8C
    assert _holder.socket_name("socket://127.0.0.1:9") == f"path-{_holder.fnv1a(b'socket://127.0.0.1:9'):016x}"
    rdev = os.stat(vantrel_sim.port).st_rdev
    assert _holder.socket_name(vantrel_sim.port) == f"tty-{os.major(rdev)}-{os.minor(rdev)}"
    pid = os.getpid()
    assert _holder.whole_path(b"/dev/stdout") == b"/proc/%d/fd/1" % pid
    assert _holder.whole_path(b"/dev/fd/7") == b"/proc/%d/fd/7" % pid
    assert _holder.whole_path(b"rel/x") == os.path.join(os.getcwdb(), b"rel/x")
