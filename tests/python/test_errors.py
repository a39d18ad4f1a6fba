"""Each exception class, as the emulator's faults and the PC side bring it about."""

from __future__ import annotations

import os
import subprocess
import sys
import time

import pytest

import vantrel
from conftest import write_file


@pytest.mark.parametrize(
    "options, call, error, code",
    [
        ({}, lambda d, t: d.get("\\NONE.TXT", t / "x"), vantrel.DeviceError, 2),
        ({}, lambda d, t: d.remove("\\NO\\WHERE.TXT"), vantrel.DeviceError, 3),
        ({"status_for": "15=5"}, lambda d, t: d.power(), vantrel.DeviceError, 5),
        ({"can_requests": True}, lambda d, t: d.power(), vantrel.LinkError, -1),
        ({"response_delay": 6000}, lambda d, t: d.power(), vantrel.TimeoutError, -5),
        ({}, lambda d, t: d.put(t / "missing.bin", "\\M.BIN"), vantrel.PcError, -16),
        ({}, lambda d, t: d.copy("\\A.TXT", ""), vantrel.PcError, -16),
        ({}, lambda d, t: d.mkdir("\\" + "D" * 63), vantrel.DeviceError, 3),
    ],
    ids=["not-found", "path-not-found", "device-status", "can", "time-limit", "no-local-file", "empty-name",
         "name-too-long"],
)
def test_result_codes_raise_their_class(vantrel_sim, tmp_path, options, call, error, code):
    vantrel_sim.restart(**options)
    with vantrel.Device(vantrel_sim.port, timeout=3) as dev:
        with pytest.raises(error) as raised:
            call(dev, tmp_path)
        assert raised.value.code == code
        assert isinstance(raised.value, vantrel.Error)
        # The link outlives a refused command.
        if code > 0:
            assert len(dev.version_bytes()) == 8


def test_errors_carry_their_causes(dev, tmp_path):
    with pytest.raises(vantrel.DeviceError, match=r"get \\NONE.TXT: result 2: device error 2 \(not found\)"):
        dev.get("\\NONE.TXT", tmp_path / "x")
    with pytest.raises(vantrel.PcError) as raised:
        dev.put(tmp_path / "missing.bin", "\\M.BIN")
    assert raised.value.errno == 2 and str(tmp_path / "missing.bin") in raised.value.cause
    with pytest.raises(vantrel.PcError) as raised:
        dev.get("\\X", tmp_path / "no" / "such" / "folder" / "x")
    assert raised.value.errno == 2 and raised.value.cause
    assert isinstance(vantrel.TimeoutError(-5, "", ""), TimeoutError)


@pytest.mark.parametrize("fault", [{"can_at_block": 3}, {"early_eot_after_block": 2}, {"corrupt_block": 0, "announced_size": -1}])
def test_failed_get_leaves_no_file(vantrel_sim, tmp_path, fault):
    write_file(vantrel_sim.root / "BIG.BIN", 2000)
    vantrel_sim.restart(**fault)
    old = tmp_path / "old.bin"
    old.write_bytes(b"kept as it was")
    with vantrel.Device(vantrel_sim.port) as dev:
        for target in (tmp_path / "new.bin", old):
            with pytest.raises(vantrel.LinkError):
                dev.get("\\BIG.BIN", target)
    assert old.read_bytes() == b"kept as it was"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.bin"]


def test_no_answer_at_all_is_a_link_error_or_time_out(vantrel_sim, tmp_path):
    vantrel_sim.restart(silent=True)
    started = time.monotonic()
    with pytest.raises(vantrel.TimeoutError) as raised:
        vantrel.Device(vantrel_sim.port, timeout=2).open()
    assert "did not greet" in raised.value.cause
    assert time.monotonic() - started < 8
    with pytest.raises(vantrel.LinkError, match="does not exist"):
        vantrel.Device(tmp_path / "no-tty").open()


def test_busy_names_the_program_that_holds_the_link(vantrel_sim):
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import sys, vantrel; d = vantrel.Device(sys.argv[1]); d.open(); print('open', flush=True); sys.stdin.read()",
         vantrel_sim.port],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "open"
        with pytest.raises(vantrel.BusyError) as raised:
            vantrel.Device(vantrel_sim.port).open()
        assert raised.value.code == -6
        assert raised.value.holder_pid == holder.pid
        assert f"pid {holder.pid}" in str(raised.value)
    finally:
        holder.stdin.close()
        holder.wait(10)


def test_one_open_device_per_process(vantrel_sim):
    with vantrel.Device(vantrel_sim.port) as first:
        with pytest.raises(vantrel.BusyError, match="close that Device first"):
            vantrel.Device(vantrel_sim.port).open()
        assert first.power() == 3300
    with vantrel.Device(vantrel_sim.port) as second:
        assert second.power() == 3300


def test_library_is_named_when_missing(tmp_path):
    script = "import vantrel\ntry:\n    vantrel.Device(1).open()\nexcept vantrel.LibraryMissing as e:\n    print(e)\n"
    env = dict(os.environ, VANTREL_LIBRARY=str(tmp_path / "libnone.so"))
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True).stdout
    assert "libnone.so" in out and "VANTREL_LIBRARY" in out
