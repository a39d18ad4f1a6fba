"""Progress, and cancel: from another thread, by Ctrl-C (SIGINT), by a failing progress callback."""

from __future__ import annotations

import os
import signal
import threading
import time

import pytest

import vantrel
from conftest import write_file

# 64 KiB at 38400 bit/s take about 18 s: long enough that only a cancel ends them early.
_SLOW_SIZE = 64 * 1024


def _slow_device(vantrel_sim, tmp_path):
    write_file(vantrel_sim.root / "SLOW.BIN", _SLOW_SIZE)
    write_file(tmp_path / "slow.bin", _SLOW_SIZE)
    vantrel_sim.restart(pace=38400)
    return vantrel.Device(vantrel_sim.port)


def test_progress_reports_every_block(dev, tmp_path):
    write_file(tmp_path / "up.bin", 1000)
    seen = []
    dev.put(tmp_path / "up.bin", "\\UP.BIN", progress=lambda done, total: seen.append((done, total)))
    assert seen == [(min(128 * i, 1000), 1000) for i in range(1, 9)]
    seen.clear()
    dev.get("\\UP.BIN", tmp_path / "down.bin", progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (1000, 1000) and [d for d, _ in seen] == sorted(d for d, _ in seen)


def test_failing_progress_callback_cancels_and_is_raised(dev, tmp_path):
    write_file(tmp_path / "up.bin", 5000)
    dev.put(tmp_path / "up.bin", "\\UP.BIN")

    def stop(done, total):
        if done >= 1024:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        dev.get("\\UP.BIN", tmp_path / "down.bin", progress=stop)
    assert not (tmp_path / "down.bin").exists()
    assert dev.power() == 3300

    def nested(done, total):
        dev.power()

    with pytest.raises(vantrel.NestedCall):
        dev.get("\\UP.BIN", tmp_path / "down.bin", progress=nested)


@pytest.mark.parametrize("direction", ["get", "put"])
def test_cancel_from_another_thread(vantrel_sim, tmp_path, direction):
    with _slow_device(vantrel_sim, tmp_path) as dev:
        assert not dev.cancel()
        asked = []

        def cancel_soon():
            time.sleep(1)
            asked.append(time.monotonic())
            assert dev.cancel()

        canceller = threading.Thread(target=cancel_soon)
        canceller.start()
        with pytest.raises(vantrel.Cancelled) as raised:
            if direction == "get":
                dev.get("\\SLOW.BIN", tmp_path / "down.bin")
            else:
                dev.put(tmp_path / "slow.bin", "\\UP.BIN")
        ended = time.monotonic()
        canceller.join()
        assert raised.value.code == -3 and not isinstance(raised.value, KeyboardInterrupt)
        assert ended - asked[0] < 2.5
        assert not (tmp_path / "down.bin").exists()
        assert dev.power() == 3300


def test_ctrl_c_cancels_the_running_call(vantrel_sim, tmp_path):
    with _slow_device(vantrel_sim, tmp_path) as dev:
        sent = []

        def interrupt_soon():
            time.sleep(1)
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        threading.Thread(target=interrupt_soon).start()
        with pytest.raises(KeyboardInterrupt) as raised:
            dev.get("\\SLOW.BIN", tmp_path / "down.bin")
        ended = time.monotonic()
        assert isinstance(raised.value, vantrel.Cancelled) and raised.value.code == -3
        assert ended - sent[0] < 2.5
        assert not (tmp_path / "down.bin").exists()
        assert dev.power() == 3300


def test_cancel_ends_a_wait_for_a_silent_device(vantrel_sim):
    vantrel_sim.restart(silent=True)
    dev = vantrel.Device(vantrel_sim.port)
    timer = threading.Timer(0.5, dev.cancel)
    timer.start()
    started = time.monotonic()
    with pytest.raises(vantrel.Cancelled):
        dev.open()
    assert time.monotonic() - started < 2.5
    timer.join()
    assert not dev.is_open
