"""The pytest fixture vantrel_sim itself."""

from __future__ import annotations

import os
import stat

import vantrel
from conftest import write_file


def test_port_is_a_fresh_pseudo_terminal_and_root_its_disk(vantrel_sim, tmp_path):
    assert os.path.islink(vantrel_sim.port)
    assert stat.S_ISCHR(os.stat(vantrel_sim.port).st_mode)
    assert os.path.realpath(vantrel_sim.port).startswith("/dev/pts/")
    assert list(vantrel_sim.root.iterdir()) == []
    write_file(tmp_path / "f", 100)
    with vantrel.Device(vantrel_sim.port) as dev:
        dev.put(tmp_path / "f", "\\F.DAT")
    assert (vantrel_sim.root / "F.DAT").read_bytes() == (tmp_path / "f").read_bytes()


def test_restart_keeps_the_disk_and_takes_new_options(vantrel_sim):
    write_file(vantrel_sim.root / "SEEN.DAT", 10)
    port, first_pid = vantrel_sim.port, vantrel_sim.pid
    dev = vantrel.Device(vantrel_sim.port)
    dev.open()
    vantrel_sim.restart(power=77, status_for="13=5")
    assert not dev.is_open  # the restart ended the link first
    assert vantrel_sim.port == port and vantrel_sim.pid != first_pid
    with vantrel.Device(vantrel_sim.port) as dev:
        assert dev.power() == 77
        assert [e.name for e in dev.listdir()] == ["SEEN.DAT"]
        try:
            dev.clock()
        except vantrel.DeviceError as error:
            assert error.code == 5


def test_fixture_stops_the_emulator_and_removes_its_folder(pytester):
    record = pytester.path / "record"
    pytester.makepyfile(
        f"""
        import vantrel

        def test_leaves_a_link_open(vantrel_sim):
            vantrel.Device(vantrel_sim.port).open()
            with open({str(record)!r}, "w") as out:
                out.write(f"{{vantrel_sim.pid}} {{vantrel_sim.root}}")
        """
    )
    result = pytester.runpytest_subprocess("-p", "vantrel.pytest_plugin", "-p", "no:cacheprovider")
    result.assert_outcomes(passed=1)
    pid, root = record.read_text().split()
    assert not os.path.exists(root)
    try:
        os.kill(int(pid), 0)
        alive = not open(f"/proc/{pid}/stat").read().split()[2] == "Z"
    except (ProcessLookupError, FileNotFoundError):
        alive = False
    assert not alive


def test_missing_emulator_fails_with_its_name(pytester, monkeypatch):
    monkeypatch.setenv("VANTREL_SIM", str(pytester.path / "no-sim"))
    pytester.makepyfile("def test_x(vantrel_sim):\n    pass\n")
    result = pytester.runpytest_subprocess("-p", "vantrel.pytest_plugin", "-p", "no:cacheprovider")
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["*VANTREL_SIM names*no-sim*"])
