"""Runs one export at a time in this process, on a thread of its own, so that the caller's
thread stays free to take Ctrl-C (Python runs signal handlers only between its own steps, never
inside a foreign call) and hand it to the library's cancel."""

from __future__ import annotations

import contextlib
import ctypes
import threading
from dataclasses import dataclass, field
from typing import Any, Callable, Iterator, Optional

from . import _library as lib

# How often a cancel is told again until the call has registered with the library.
CANCEL_RETRY_SECONDS = 0.01

Progress = Callable[[int, int], Any]


@dataclass
class Outcome:
    """What one export gave: its return value, result code, the PC-side cause, and whether
    Ctrl-C came while it ran."""

    value: int = -1
    result: int = 0
    errno: int = 0
    cause: str = ""
    interrupted: bool = False
    progress_error: Optional[BaseException] = None


@dataclass
class _Call:
    owner: object
    invoke: Callable[[Any], int]
    progress: Optional[Progress]
    done: threading.Event = field(default_factory=threading.Event)
    wake: threading.Event = field(default_factory=threading.Event)
    cancel_requested: bool = False
    outcome: Outcome = field(default_factory=Outcome)
    failure: Optional[BaseException] = None

    def work(self) -> None:
        library = lib.library()
        result = ctypes.c_int32(0)
        try:
            if self.progress is not None:
                library.q417_set_progress(_TRAMPOLINE, None)
            self.outcome.value = self.invoke(ctypes.byref(result))
            self.outcome.result = result.value
            if result.value != 0:
                # The cause belongs to the thread that made the call.
                self.outcome.errno, self.outcome.cause = lib.last_pc_cause()
        except BaseException as error:  # handed to the caller's thread
            self.failure = error
        finally:
            if self.progress is not None:
                library.q417_set_progress(_NO_PROGRESS, None)
            self.done.set()
            self.wake.set()


_process_lock = threading.Lock()
_running: Optional[_Call] = None
_in_callback = threading.local()


def _on_progress(_context: Any, done: int, total: int) -> None:
    call = _running
    if call is None or call.progress is None:
        return
    _in_callback.active = True
    try:
        call.progress(done, total)
    except BaseException as error:  # a failing callback ends the transfer, then is raised
        if call.outcome.progress_error is None:
            call.outcome.progress_error = error
        lib.library().q417_cancel()
    finally:
        _in_callback.active = False


_TRAMPOLINE = lib.PROGRESS_FN(_on_progress)
_NO_PROGRESS = ctypes.cast(None, lib.PROGRESS_FN)


class NestedCall(RuntimeError):
    """A device call from inside a progress callback (the library allows none there)."""


@contextlib.contextmanager
def in_callback() -> Iterator[None]:
    """Marks this thread as inside a progress callback while the block runs."""
    _in_callback.active = True
    try:
        yield
    finally:
        _in_callback.active = False


def refuse_in_callback() -> None:
    """Raises NestedCall on the library's thread inside a progress callback, where a call
    would wait for itself."""
    if getattr(_in_callback, "active", False):
        raise NestedCall("a progress callback may not call the device")


def run(owner: object, invoke: Callable[[Any], int], progress: Optional[Progress] = None) -> Outcome:
    """Runs invoke(result_pointer) as the only call of this process, waiting until it ends.
    Ctrl-C meanwhile, or cancel(owner) from another thread, cancels it; the call has always
    ended when this returns."""
    global _running
    refuse_in_callback()
    with _process_lock:
        call = _Call(owner, invoke, progress)
        _running = call
        try:
            worker = threading.Thread(target=call.work, name="vantrel-call", daemon=True)
            worker.start()
            _wait(call)
            worker.join()
        finally:
            _running = None
    if call.failure is not None:
        raise call.failure
    return call.outcome


def _wait(call: _Call) -> None:
    told = False
    library = lib.library()
    while not call.done.is_set():
        try:
            if not call.cancel_requested:
                call.wake.wait()
            elif not told:
                # -1 until the call has registered; a call already ending keeps its result.
                told = library.q417_cancel() == 0
                if not told:
                    call.done.wait(CANCEL_RETRY_SECONDS)
            else:
                call.done.wait()
        except KeyboardInterrupt:
            call.outcome.interrupted = True
            call.cancel_requested = True


def cancel(owner: object) -> bool:
    """Asks the call that owner runs to end with -3; False when owner runs none."""
    call = _running
    if call is None or call.owner is not owner or call.done.is_set():
        return False
    call.cancel_requested = True
    call.wake.set()
    return True
