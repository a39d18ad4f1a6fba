"""Every call of vantrel.Device against the emulator."""

from __future__ import annotations

import datetime
import os
import time

import pytest

import vantrel
from conftest import write_file


def test_information_calls(vantrel_sim):
    vantrel_sim.restart(power=-1234, version="0207A1B2C3D4E5F6")
    with vantrel.Device(vantrel_sim.port) as dev:
        assert dev.version() == "2.7 A1 B2 C3 D4 E5 F6"
        assert dev.version_bytes() == bytes.fromhex("0207A1B2C3D4E5F6")
        assert dev.power() == -1234
        assert dev.free_space() == 4194304
        dev.reset()
        assert dev.is_open
    assert not dev.is_open


def test_clock_is_read_and_set(dev):
    assert abs(dev.clock() - datetime.datetime.now()) < datetime.timedelta(seconds=5)
    dev.set_clock(datetime.datetime(1999, 12, 31, 23, 59, 58))
    read = dev.clock()
    assert datetime.datetime(1999, 12, 31, 23, 59, 58) <= read <= datetime.datetime(2000, 1, 1, 0, 0, 3)
    dev.set_clock()
    assert abs(dev.clock() - datetime.datetime.now()) < datetime.timedelta(seconds=5)
    with pytest.raises(ValueError):
        dev.set_clock(datetime.datetime(2051, 1, 1))


def test_put_list_get_round_trip(dev, vantrel_sim, tmp_path):
    data = write_file(tmp_path / "up.bin", 300)
    stamp = datetime.datetime(2024, 5, 6, 7, 8, 10).timestamp()
    os.utime(tmp_path / "up.bin", (stamp, stamp))
    dev.put(tmp_path / "up.bin", "\\UP.BIN")
    (entry,) = dev.listdir()
    assert (entry.name, entry.size, entry.is_dir, entry.raw_name) == ("UP.BIN", 300, False, b"UP.BIN")
    assert entry.mtime == datetime.datetime(2024, 5, 6, 7, 8, 10)
    assert entry.attributes & 0x20 and not entry.read_only
    assert (vantrel_sim.root / "UP.BIN").read_bytes() == data
    dev.get("\\UP.BIN", tmp_path / "down.bin")
    assert (tmp_path / "down.bin").read_bytes() == data
    assert os.stat(tmp_path / "down.bin").st_mtime == stamp
    # Into a folder: under the device name's last part.
    (tmp_path / "into").mkdir()
    dev.get("\\UP.BIN", tmp_path / "into")
    assert (tmp_path / "into" / "UP.BIN").read_bytes() == data


def test_directories_rename_copy_remove(dev, tmp_path):
    write_file(tmp_path / "a.txt", 10)
    dev.mkdir("\\DATA")
    dev.chdir("\\DATA")
    dev.put(tmp_path / "a.txt", "A.TXT")  # relative to the current directory
    dev.copy("A.TXT", "B.TXT")
    dev.rename("B.TXT", "C.TXT")
    assert sorted(e.name for e in dev.listdir("\\DATA")) == ["A.TXT", "C.TXT"]
    assert [e.name for e in dev.listdir("\\DATA\\C*.*")] == ["C.TXT"]
    dev.remove("A.TXT")
    dev.remove("\\DATA\\C.TXT")
    dev.chdir("\\")
    assert dev.listdir("\\DATA") == []
    dev.rmdir("\\DATA")
    assert dev.listdir() == []


def test_walk_and_names_in_cp932(dev, tmp_path):
    write_file(tmp_path / "f", 5)
    # 表 is 0x95 0x5C in CP932: its second byte is a backslash.
    dev.mkdir("\\表")
    dev.mkdir("\\表\\SUB")
    dev.put(tmp_path / "f", "\\表\\データ.TXT")
    dev.put(tmp_path / "f", "\\表\\SUB\\X.DAT")
    dev.put(tmp_path / "f", "\\TOP.DAT")
    walked = list(dev.walk("\\"))
    assert walked == [
        ("\\", ["表"], ["TOP.DAT"]),
        ("\\表", ["SUB"], ["データ.TXT"]),
        ("\\表\\SUB", [], ["X.DAT"]),
    ]
    (entry,) = [e for e in dev.listdir("\\表") if not e.is_dir]
    assert entry.raw_name == "データ.TXT".encode("cp932")
    # Pruning as with os.walk.
    tops = []
    for folder, dirs, _ in dev.walk():
        tops.append(folder)
        dirs.clear()
    assert tops == ["\\"]
    # A raw name from a listing reaches the device as it was.
    dev.get(b"\\" + "表".encode("cp932") + b"\\" + entry.raw_name, tmp_path / "g")
    assert (tmp_path / "g").read_bytes() == (tmp_path / "f").read_bytes()


def test_large_directory_is_listed_whole(vantrel_sim):
    vantrel_sim.restart(fill=300)
    with vantrel.Device(vantrel_sim.port) as dev:
        names = [e.name for e in dev.listdir()]
    assert len(names) == 300 and names[0] == "FL000001.DAT" and names[-1] == "FL000300.DAT"


def test_system_file(dev, tmp_path):
    original = dev.get_sysfile()
    assert len(original) == 512 and original.startswith(b"TAMRIX SYSTEM FILE")
    new = bytes(range(256)) * 2
    steps = []
    dev.put_sysfile(new, progress=lambda done, total: steps.append((done, total)))
    assert dev.get_sysfile() == new
    assert steps == [(128, 512), (256, 512), (384, 512), (512, 512)]
    with pytest.raises(ValueError):
        dev.put_sysfile(b"short")


def test_check_disk(vantrel_sim):
    vantrel_sim.restart(chkdsk_finding=["0:\\A.TXT", "2:\\B\\表.DAT".encode("cp932")], chkdsk_clusters="4:7")
    with vantrel.Device(vantrel_sim.port) as dev:
        check = dev.check_disk()
    assert [(p.kind, p.name, p.description) for p in check.problems] == [
        (0, "\\A.TXT", "broken file"),
        (2, "\\B\\表.DAT", "overlapping files"),
    ]
    assert (check.destroyed_clusters, check.floating_clusters, check.clean) == (4, 7, False)


def test_format_needs_its_confirmation(dev, tmp_path):
    write_file(tmp_path / "f", 5)
    dev.put(tmp_path / "f", "\\KEEP.DAT")
    for refused in ({}, {"confirm": 1}, {"confirm": "yes"}):
        with pytest.raises(ValueError):
            dev.format(**refused)
    assert [e.name for e in dev.listdir()] == ["KEEP.DAT"]
    dev.format(confirm=True, level=2)
    assert dev.listdir() == []
    dev.put(tmp_path / "f", "\\KEEP.DAT")
    dev.format(confirm=True, geometry=(0, 0, 0, 0))
    assert dev.listdir() == []


def test_first_call_negotiates_and_calls_from_threads_take_turns(vantrel_sim):
    import threading

    dev = vantrel.Device(vantrel_sim.port)
    assert not dev.is_open
    results = []

    def worker():
        for _ in range(20):
            results.append(dev.power())

    threads = [threading.Thread(target=worker) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [3300] * 80
    dev.close()
    assert not dev.is_open


def test_port_forms(vantrel_sim, monkeypatch):
    monkeypatch.setenv("VANTREL_COM7", vantrel_sim.port)
    for port in (7, "COM7", "com7", vantrel_sim.port):
        with vantrel.Device(port) as dev:
            assert dev.port == vantrel_sim.port
            assert dev.power() == 3300
    for bad in (0, 256, "COM0", ""):
        with pytest.raises(ValueError):
            vantrel.Device(bad)
    with pytest.raises(ValueError):
        vantrel.Device(vantrel_sim.port, baud=1234)
    with vantrel.Device(vantrel_sim.port, baud=38400, timeout=5) as dev:
        assert dev.power() == 3300
