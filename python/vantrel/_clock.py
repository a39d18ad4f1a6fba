"""The device's clock (six packed-BCD bytes YY MM DD hh mm ss, no century) and DOS dates."""

from __future__ import annotations

import datetime
from typing import Optional

# The century a two-digit year is read in, as Morvane and the command line show it: 20 up to
# 50, else 19 (the byte compared as it is).
_LAST_YEAR_OF_2000S = 0x50


def _from_bcd(b: int) -> Optional[int]:
    high, low = b >> 4, b & 0x0F
    return None if high > 9 or low > 9 else high * 10 + low


def _to_bcd(value: int) -> int:
    return (value // 10) << 4 | value % 10


def from_bcd(raw: bytes) -> datetime.datetime:
    """The clock as a naive local datetime; ValueError for digits that are not BCD or a time
    that does not exist."""
    fields = [_from_bcd(b) for b in raw]
    if len(raw) != 6 or any(f is None for f in fields):
        raise ValueError(f"the device's clock is not BCD: {raw.hex(' ')}")
    year, month, day, hour, minute, second = fields  # type: ignore[misc]
    century = 2000 if raw[0] <= _LAST_YEAR_OF_2000S else 1900
    try:
        return datetime.datetime(century + year, month, day, hour, minute, second)
    except ValueError as error:
        raise ValueError(f"the device's clock reads no real time ({raw.hex(' ')}): {error}") from None


def to_bcd(moment: datetime.datetime) -> bytes:
    """Six BCD bytes for moment (local time; an aware one is converted to local time first)."""
    if moment.tzinfo is not None:
        moment = moment.astimezone().replace(tzinfo=None)
    if not 1951 <= moment.year <= 2050:
        raise ValueError(f"the device's clock holds 1951 to 2050, not {moment.year}")
    fields = (moment.year % 100, moment.month, moment.day, moment.hour, moment.minute, moment.second)
    return bytes(_to_bcd(f) for f in fields)


def from_dos(date: int, time: int) -> Optional[datetime.datetime]:
    """A DOS date and time (local time) as a naive datetime; None when they name no real time."""
    try:
        return datetime.datetime(
            1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2
        )
    except ValueError:
        return None
