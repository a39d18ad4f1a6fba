"""Vantrel devices from Python: ``with vantrel.Device("/dev/ttyUSB0") as dev: dev.listdir()``."""

from .device import (
    ATTRIBUTE_DIRECTORY,
    ATTRIBUTE_READ_ONLY,
    Device,
    DiskCheck,
    DiskProblem,
    Entry,
    is_partial_download,
    library_version,
)
from .errors import (
    DOS_MEANINGS,
    BusyError,
    Cancelled,
    DeviceError,
    Error,
    Interrupted,
    LinkError,
    PcError,
    TimeoutError,
)
from ._calls import NestedCall
from ._library import LibraryMissing

__version__ = "1.1.0"

__all__ = [
    "ATTRIBUTE_DIRECTORY",
    "ATTRIBUTE_READ_ONLY",
    "BusyError",
    "Cancelled",
    "DOS_MEANINGS",
    "Device",
    "DeviceError",
    "DiskCheck",
    "DiskProblem",
    "Entry",
    "Error",
    "Interrupted",
    "LibraryMissing",
    "LinkError",
    "NestedCall",
    "PcError",
    "TimeoutError",
    "is_partial_download",
    "library_version",
]
