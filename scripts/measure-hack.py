#!/usr/bin/env python3
"""Measures how soon a program started as an XScreenSaver hack shows its first frame.

  scripts/measure-hack.py [--bindir build/bin] [--program glowtunnel] [--size 1920x1080] [--runs 20]

On an X server of its own (Xvfb, no window manager) it makes a window of the size, grey, as
XScreenSaver makes its window, and starts the program with `-root` and XSCREENSAVER_WINDOW naming
that window, as XScreenSaver does. From just before the program is started, it reads the pixel in
the middle of the window (XGetImage of one pixel, about every 0.2 ms) until that pixel is no longer
the window's grey: the first frame is on the window. Then it ends the program with SIGTERM, as
XScreenSaver does, and times that too, to its exit. Each run is a new process; the table gives the
median and the range.
"""
import argparse
import ctypes
import os
import signal
import statistics
import subprocess
import time

from measuring import XServer

GREY = 0x808080


class Xlib:
    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        v, u, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        for name, restype, argtypes in [
                ("XOpenDisplay", v, [ctypes.c_char_p]), ("XDefaultRootWindow", u, [v]),
                ("XCreateSimpleWindow", u, [v, u, i, i, ui, ui, ui, u, u]), ("XMapWindow", i, [v, u]),
                ("XDestroyWindow", i, [v, u]), ("XSync", i, [v, i]), ("XCloseDisplay", i, [v]),
                ("XGetImage", v, [v, u, i, i, ui, ui, u, i]), ("XGetPixel", u, [v, i, i]),
                ("XDestroyImage", i, [v])]:
            function = getattr(x, name, None)
            if function is not None:
                function.restype, function.argtypes = restype, argtypes
        self.x = x
        self.display = x.XOpenDisplay(display.encode())
        assert self.display, f"cannot open {display}"

    def window(self, width, height):
        w = self.x.XCreateSimpleWindow(self.display, self.x.XDefaultRootWindow(self.display), 0, 0, width, height,
                                       0, 0, GREY)
        self.x.XMapWindow(self.display, w)
        self.x.XSync(self.display, 0)
        return w

    def pixel(self, window, x, y):
        # XGetPixel and XDestroyImage are macros over the image's own functions in some Xlibs; the
        # 24-bit ZPixmap's first pixel is read from its data instead.
        image = self.x.XGetImage(self.display, window, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None

        class Image(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint32))]
        value = ctypes.cast(image, ctypes.POINTER(Image)).contents.data[0] & 0xFFFFFF
        ctypes.CDLL("libc.so.6").free(ctypes.cast(ctypes.cast(image, ctypes.POINTER(Image)).contents.data, ctypes.c_void_p))
        ctypes.CDLL("libc.so.6").free(ctypes.c_void_p(image))
        return value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bindir", default="build/bin")
    parser.add_argument("--program", default="glowtunnel")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    width, height = (int(side) for side in args.size.split("x"))

    x = XServer(width, height, window_manager=False)
    display = x.display
    binary = os.path.abspath(os.path.join(args.bindir, args.program))
    firsts, ends = [], []
    try:
        xlib = Xlib(display)
        for _ in range(args.runs):
            window = xlib.window(width, height)
            env = dict(os.environ, DISPLAY=display, XSCREENSAVER_WINDOW=hex(window))
            started = time.monotonic()
            program = subprocess.Popen([binary, "-root"], env=env, stderr=subprocess.PIPE, text=True)
            while xlib.pixel(window, width // 2, height // 2) == GREY:
                if program.poll() is not None:
                    raise RuntimeError(f"{args.program} ended: {program.stderr.read()!r}")
                time.sleep(0.0002)
            firsts.append(time.monotonic() - started)
            time.sleep(0.5)
            sent = time.monotonic()
            program.send_signal(signal.SIGTERM)
            code = program.wait(timeout=10)
            ends.append(time.monotonic() - sent)
            errors = program.stderr.read()
            if code != 0 or errors:
                raise RuntimeError(f"{args.program} ended with {code}: {errors!r}")
            xlib.x.XDestroyWindow(xlib.display, window)
            xlib.x.XSync(xlib.display, 0)
    finally:
        x.stop()

    def figure(values):
        values = [1000 * value for value in values]
        return f"{statistics.median(values):.1f} ms ({min(values):.1f}–{max(values):.1f})"
    print(f"# {args.program} -root on a {args.size} window (XSCREENSAVER_WINDOW), {args.runs} runs, "
          f"load average {os.getloadavg()[0]:.2f}")
    print(f"start to first frame on the window: {figure(firsts)}")
    print(f"SIGTERM to exit: {figure(ends)}")


if __name__ == "__main__":
    main()
