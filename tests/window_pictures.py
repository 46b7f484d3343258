"""What the window tests share: a window's pixels read back with xwd, and the pixels it should
show, a program's page through its palette, scaled and placed as the desktop platforms place it."""
import ctypes
import os
import struct
import subprocess


def display_environment(display):
    return dict(os.environ, DISPLAY=display) if display else None


class Screenshot:
    """A window's pixels as 0xRRGGBB values, row by row, from xwd."""

    def __init__(self, window, display=None):
        xwd = subprocess.run(["xwd", "-silent", "-id", window], check=True, capture_output=True,
                             env=display_environment(display)).stdout
        header = struct.unpack(">25I", xwd[:100])
        header_size, self.width, self.height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        masks = header[14:17]
        ncolors = header[19]
        assert bits_per_pixel == 32, bits_per_pixel
        pixels = xwd[header_size + 12 * ncolors:]
        shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        order = "<" if byte_order == 0 else ">"
        self.rows = []
        for y in range(self.height):
            values = struct.unpack(f"{order}{self.width}I", pixels[y * bytes_per_line: y * bytes_per_line + 4 * self.width])
            if masks == (0xff0000, 0xff00, 0xff):
                self.rows.append([value & 0xffffff for value in values])
            else:
                self.rows.append([(((value & masks[0]) >> shifts[0]) << 16) | (((value & masks[1]) >> shifts[1]) << 8)
                                  | ((value & masks[2]) >> shifts[2]) for value in values])

    def colours(self):
        return len({value for row in self.rows[::4] for value in row[::4]})


def widen(component):
    return (component << 2) | (component >> 4)


def picture_box(width, height, scale="fit", aspect="4:3"):
    """Where the picture goes in a window for --scale and --aspect, as platforms/desktop/picture_layout.cpp
    places it."""
    across, down = (4, 3) if aspect == "4:3" else (16, 10)
    w = h = 0
    if scale == "integer":
        k = min(height // 200, 3 * width // 800) if aspect == "4:3" else min(height // 200, width // 320)
        w, h = ((800 * k + 1) // 3 if aspect == "4:3" else 320 * k), 200 * k
    if h == 0:
        w, h = width, width * down // across
        if h > height:
            w, h = height * across // down, height
    return (width - w) // 2, (height - h) // 2, w, h


def expected_picture(page, palette, width, height, box):
    """The window's pixels: the page through the palette in the box, each picture pixel showing the
    page pixel under its middle, and black around it."""
    colours = [(widen(palette[3 * i]) << 16) | (widen(palette[3 * i + 1]) << 8) | widen(palette[3 * i + 2])
               for i in range(256)]
    left, top, w, h = box
    columns = [(2 * x + 1) * 320 // (2 * w) for x in range(w)]
    black = [0] * width
    rows = []
    for y in range(height):
        if y < top or y >= top + h:
            rows.append(black)
            continue
        source = page[(2 * (y - top) + 1) * 200 // (2 * h) * 320:][:320]
        rows.append([0] * left + [colours[source[c]] for c in columns] + [0] * (width - left - w))
    return rows


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_visible(display=None):
    """Whether the cursor on the screen has a pixel one can see (XFixes' image of it)."""
    xlib = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay((display or os.environ["DISPLAY"]).encode())
    assert connection, "cannot open the display"
    try:
        image = xfixes.XFixesGetCursorImage(connection)
        cursor = image.contents
        visible = any(cursor.pixels[i] >> 24 for i in range(cursor.width * cursor.height))
        xlib.XFree(image)
        return visible
    finally:
        xlib.XCloseDisplay(connection)
