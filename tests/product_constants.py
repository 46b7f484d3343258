"""The product's constants that the Python tests and the measuring scripts need, read from the
headers that state them rather than stated again: the refresh rate of the programs' mode
(kRefreshRate, core/vga_mode.h)."""

import fractions
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent


def _stated(header, pattern):
    match = re.search(pattern, (ROOT / header).read_text())
    if not match:
        raise RuntimeError(f"{header} no longer states what {pattern} looks for")
    return match


# Refreshes a second, as a fraction: 125875/1796 = 70.086.
_rate = _stated("core/vga_mode.h", r"kRefreshRate\{(\d+), (\d+)\}")
REFRESH_RATE = fractions.Fraction(int(_rate[1]), int(_rate[2]))
