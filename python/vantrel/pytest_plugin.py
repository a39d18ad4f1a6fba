"""pytest plugin (registered as the pytest11 entry point "vantrel"): the fixture vantrel_sim,
an emulated device for each test."""

from __future__ import annotations

from typing import Any, Iterator, Sequence, Union

import pytest

from . import device as _device
from .simulator import Simulator, SimulatorError


class SimulatorFixture(Simulator):
    """What vantrel_sim yields: .port, .root, .restart(**options), .stop(), .start(**options)."""

    def end_links(self) -> None:
        """Ends the link of a Device of this process that is open on this emulator."""
        open_device = _device._open_device
        if open_device is not None and open_device.is_open and open_device.port == self.port:
            open_device.close(quiet=True)

    def restart(self, extra_args: Sequence[Union[str, bytes]] = (), **options: Any) -> None:
        """Ends a Device's open link on the port, then starts the emulator again with these
        options (pace=38400, silent_after_block=3, ...) over the same disk."""
        self.end_links()
        super().restart(extra_args, **options)


@pytest.fixture
def vantrel_sim() -> Iterator[SimulatorFixture]:
    """vantrel-sim (on PATH or at $VANTREL_SIM) on a fresh pseudo-terminal, its disk in a
    temporary folder; stopped, and the folder removed, after the test."""
    try:
        sim = SimulatorFixture()
    except SimulatorError as error:
        pytest.fail(str(error), pytrace=False)
    try:
        sim.start()
        yield sim
    finally:
        if sim.running:
            sim.end_links()
        sim.close()
