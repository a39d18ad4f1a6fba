"""The package installed into a virtual environment offline, and used from outside the tree."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2] / "python"


def test_venv_install_and_use_outside_the_tree(tmp_path, vantrel_sim):
    # A copy: the build writes its own files beside the sources.
    source = tmp_path / "src"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    env_dir = tmp_path / "env"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(env_dir)], check=True)
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
    subprocess.run([str(env_dir / "bin/pip"), "install", "--no-index", "--no-build-isolation", str(source)],
                   check=True, env=environment, cwd=tmp_path, capture_output=True)
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    script = (
        "import sys, vantrel\n"
        "from importlib.metadata import entry_points, version\n"
        "print(vantrel.__file__)\n"
        "print(version('vantrel'), vantrel.__version__, vantrel.library_version())\n"
        "print([e.value for e in entry_points(group='pytest11') if e.name == 'vantrel'])\n"
        "with vantrel.Device(sys.argv[1]) as d:\n"
        "    print(d.power())\n"
    )
    run = subprocess.run([str(env_dir / "bin/python"), "-c", script, vantrel_sim.port], env=environment,
                         cwd=outside, capture_output=True, text=True, check=True)
    where, versions, plugin, power = run.stdout.split("\n")[:4]
    assert where.startswith(str(env_dir)), where
    # One release: the package's metadata, its module and the library it loads.
    assert len(set(versions.split())) == 1, versions
    assert plugin == "['vantrel.pytest_plugin']"
    assert power == "3300"
    assert (Path(where).parent / "py.typed").exists()
    # Its plugin serves a lab's own tests with no option at all.
    (outside / "test_lab.py").write_text("def test_power(vantrel_sim):\n"
                                         "    import vantrel\n"
                                         "    with vantrel.Device(vantrel_sim.port) as d:\n"
                                         "        assert d.power() == 3300\n")
    lab = subprocess.run([str(env_dir / "bin/python"), "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          "--basetemp", str(tmp_path / "lab-tmp"), "test_lab.py"],
                         env=environment, cwd=outside, capture_output=True, text=True)
    assert lab.returncode == 0, lab.stdout + lab.stderr
