"""SDL's programs as XScreenSaver hacks, on X servers of the test's own (Xvfb), one group of cases
at a time.

usage: screensaver_test.py GROUP --bindir DIR --programs a,b,c --artifacts DIR [test ...]

A hack draws into a window it is given (-window-id, or -root with XSCREENSAVER_WINDOW, or the root
window itself) at that window's size, takes no keys, and ends on SIGTERM or when the window is
destroyed. The windows here are made by the test through Xlib. The programs' hooks (window_harness.py
says more) tell what the window shows and hold a frame on it. The last test runs Debian's
XScreenSaver itself with a hack and keeps its screenshot in the artifacts' folder.
"""
import ctypes
import os
import pathlib
import pwd
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import sdl_test  # SDL's programs, and tunnelcap's frames
import window_harness
from product_constants import ROOT
from sdl_test import USAGE, Program, recorded_frame, wait_for_signal_handlers
from window_harness import XServer, environment, wait_until, xdotool
from window_pictures import Screenshot, expected_picture, picture_box

ARGS = None  # the command line's options, parsed in main()


class XVisualInfo(ctypes.Structure):
    _fields_ = [("visual", ctypes.c_void_p), ("visualid", ctypes.c_ulong), ("screen", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual_class", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("colormap_size", ctypes.c_int),
                ("bits_per_rgb", ctypes.c_int)]


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


# X's visual classes, and the window classes.
VISUAL_CLASSES = {"StaticGray": 0, "GrayScale": 1, "StaticColor": 2, "PseudoColor": 3, "TrueColor": 4,
                  "DirectColor": 5}
INPUT_OUTPUT, INPUT_ONLY = 1, 2


class Xlib:
    """The few Xlib calls the test makes windows with."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        v, u, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        for name, restype, argtypes in [
                ("XOpenDisplay", v, [ctypes.c_char_p]), ("XCloseDisplay", i, [v]), ("XDefaultRootWindow", u, [v]),
                ("XRootWindow", u, [v, i]), ("XCreateSimpleWindow", u, [v, u, i, i, ui, ui, ui, u, u]),
                ("XCreateWindow", u, [v, u, i, i, ui, ui, ui, i, ui, v, u, ctypes.POINTER(XSetWindowAttributes)]),
                ("XMatchVisualInfo", i, [v, i, i, i, ctypes.POINTER(XVisualInfo)]),
                ("XCreateColormap", u, [v, u, v, i]), ("XMapWindow", i, [v, u]),
                ("XUnmapWindow", i, [v, u]), ("XDestroyWindow", i, [v, u]), ("XResizeWindow", i, [v, u, ui, ui]),
                ("XSetInputFocus", i, [v, u, i, u]), ("XSync", i, [v, i])]:
            function = getattr(x, name)
            function.restype, function.argtypes = restype, argtypes
        self.x = x


XLIB = Xlib()


class TestWindow:
    """A window of the test's own on a display, grey until something draws into it: a plain one, or
    on another of the display's screens (`screen`), of another depth and visual class (`visual`:
    (depth, class name)), or an InputOnly window (input_only)."""

    def __init__(self, test, display, width, height, screen=0, visual=None, input_only=False):
        x = XLIB.x
        self.connection = x.XOpenDisplay(display.encode())
        assert self.connection, f"cannot open {display}"
        root = x.XRootWindow(self.connection, screen)
        attributes = XSetWindowAttributes()
        if input_only:
            self.id = x.XCreateWindow(self.connection, root, 0, 0, width, height, 0, 0, INPUT_ONLY, None, 0,
                                      ctypes.byref(attributes))
        elif visual:
            depth, kind = visual
            info = XVisualInfo()
            assert x.XMatchVisualInfo(self.connection, screen, depth, VISUAL_CLASSES[kind], ctypes.byref(info)), \
                f"no {depth}-bit {kind} visual on screen {screen} of {display}"
            attributes.colormap = x.XCreateColormap(self.connection, root, info.visual, 0)  # AllocNone
            attributes.background_pixel = attributes.border_pixel = 0
            mask = (1 << 1) | (1 << 3) | (1 << 13)  # CWBackPixel, CWBorderPixel, CWColormap
            self.id = x.XCreateWindow(self.connection, root, 0, 0, width, height, 0, depth, INPUT_OUTPUT,
                                      info.visual, mask, ctypes.byref(attributes))
        else:
            self.id = x.XCreateSimpleWindow(self.connection, root, 0, 0, width, height, 0, 0, 0x808080)
        x.XMapWindow(self.connection, self.id)
        x.XSync(self.connection, 0)
        self.destroyed = False
        test.addCleanup(self.close)

    @property
    def hex(self):
        return hex(self.id)

    def resize(self, width, height):
        XLIB.x.XResizeWindow(self.connection, self.id, width, height)
        XLIB.x.XSync(self.connection, 0)

    def focus(self):
        XLIB.x.XSetInputFocus(self.connection, self.id, 1, 0)  # RevertToPointerRoot, CurrentTime
        XLIB.x.XSync(self.connection, 0)

    def destroy(self):
        XLIB.x.XDestroyWindow(self.connection, self.id)
        XLIB.x.XSync(self.connection, 0)
        self.destroyed = True

    def close(self):
        if self.connection:
            XLIB.x.XCloseDisplay(self.connection)
            self.connection = None


def root_window(display):
    connection = XLIB.x.XOpenDisplay(display.encode())
    assert connection, f"cannot open {display}"
    try:
        return hex(XLIB.x.XDefaultRootWindow(connection))
    finally:
        XLIB.x.XCloseDisplay(connection)


def window_bits(window, display):
    """A window's pixels as xwd reads them, each the value in the window's own bits (8, 16 or 32 to
    a pixel), with the masks of red, green and blue: (masks, rows)."""
    xwd = subprocess.run(["xwd", "-silent", "-id", window], check=True, capture_output=True,
                         env=environment(display)).stdout
    header = struct.unpack(">25I", xwd[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    masks, colours = header[14:17], header[19]
    size = {8: "B", 16: "H", 32: "I"}[bits_per_pixel]
    order = "<" if byte_order == 0 else ">"
    pixels = xwd[header_size + 12 * colours:]
    rows = [list(struct.unpack_from(f"{order}{width}{size}", pixels, y * bytes_per_line)) for y in range(height)]
    return masks, rows


def in_bits(rows, masks):
    """0xRRGGBB pixels as a window of those masks holds them: the top bits of each component."""
    def place(value, mask):
        shift, bits = (mask & -mask).bit_length() - 1, bin(mask).count("1")
        return (value >> (8 - bits)) << shift
    return [[place(p >> 16, masks[0]) | place((p >> 8) & 0xff, masks[1]) | place(p & 0xff, masks[2]) for p in row]
            for row in rows]


def wrong_pixels(shot, expected):
    return [(x, y) for y in range(len(expected)) for x in range(len(expected[0])) if shot.rows[y][x] != expected[y][x]]


def write_png(path, rows):
    """rows of 0xRRGGBB values as an RGB PNG, for a person to look at."""
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", value)[1:] for value in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Hack(Program):
    """A program run as a hack: its window is not its own, so none is looked for."""

    def __init__(self, test, name, args, display, env=None, hold=None, ignored=()):
        super().__init__(test, name, args, env=env if env is not None else environment(display), display=display,
                         hold=hold, ignored=ignored, window=False, window_manager=False)


class HackTest(unittest.TestCase):
    def scratch(self):
        folder = tempfile.mkdtemp(prefix="screensaver-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def x_server(self, width, height, screens=()):
        """An X server of the case's own, with no window manager, as XScreenSaver's screen has none;
        its screen 0 24-bit, and `screens` more (WxHxDEPTH) after it."""
        options = [word for number, screen in enumerate(screens, 1) for word in ("-screen", str(number), screen)]
        server = XServer(width, height, window_manager=False, options=options)
        self.addCleanup(server.stop)
        return server


class WindowTest(HackTest):
    """The window a hack draws into: the one given, XScreenSaver's or the root, at its size, and the
    ones it cannot draw into."""

    def test_the_hack_fills_the_window_it_is_given_and_follows_its_resizes(self):
        # Every pixel of the window is the held frame's page pixel under it through the palette, or
        # black around the picture: at the window's size, and again at its size after a resize.
        cases = [
            # (program, options, the window's sizes, scale, aspect)
            ("glowtunnel", ["-window-id", "{id}"], [(500, 300), (640, 480)], "fit", "4:3"),
            ("checkertunnel", ["--window-id={id}"], [(333, 501), (1000, 200)], "fit", "4:3"),
            ("bandtunnel", ["--window-id", "{id}", "--scale", "integer", "--aspect", "square"],
             [(700, 460), (1200, 900)], "integer", "square"),
        ]
        frame = 33
        folder = self.scratch()
        server = self.x_server(1280, 1024)
        for name, options, sizes, scale, aspect in cases:
            with self.subTest(name=name, options=options):
                page, palette, _ = recorded_frame(name, frame, folder)
                window = TestWindow(self, server.display, *sizes[0])
                hack = Hack(self, name, [option.format(id=window.hex) for option in options], server.display, hold=frame)
                wait_until(lambda: hack.head() or not hack.running(), "the window to be opened")
                way = hack.head()
                self.assertEqual(way.get("path"), "surface", way)
                hack.wait_for_held_frame(frame)
                presents = 0
                for size in sizes:
                    if size != sizes[0]:
                        window.resize(*size)
                    line = hack.wait_for(lambda s: s.get("window") == "%dx%d" % size and
                                               int(s["presents"]) > presents, f"the picture at {size}")
                    presents = int(line["presents"])
                    shot = Screenshot(window.hex, server.display)
                    self.assertEqual((shot.width, shot.height), size)
                    expected = expected_picture(page, palette, *size, picture_box(*size, scale, aspect))
                    wrong = wrong_pixels(shot, expected)
                    self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ at {size}")
                # No GL: the picture is scaled on the CPU into the window's surface.
                with open(f"/proc/{hack.process.pid}/maps") as f:
                    self.assertNotIn("libGL", f.read())
                hack.process.send_signal(signal.SIGTERM)
                self.assertEqual(hack.ended(), (0, ""))

    def test_root_draws_into_xscreensavers_window_else_into_the_root_window(self):
        server = self.x_server(800, 600)
        window = TestWindow(self, server.display, 420, 250)
        for env, size in [(environment(server.display, XSCREENSAVER_WINDOW=window.hex), "420x250"),
                          (environment(server.display, XSCREENSAVER_WINDOW=None), "800x600")]:
            for root in ["-root", "--root"]:
                with self.subTest(root=root, size=size):
                    hack = Hack(self, "pulsetunnel", [root], server.display, env=env)
                    hack.wait_for(lambda s: s.get("window") == size and int(s.get("shown", 0)) > 10,
                                        f"frames in the window of {size}")
                    hack.process.send_signal(signal.SIGTERM)
                    self.assertEqual(hack.ended(), (0, ""))

    def test_a_window_of_another_depth_or_visual_is_drawn_into_or_refused_in_one_line(self):
        # XScreenSaver gives a hack a window of the visual it picks, on any of the display's screens.
        # Where the pixels hold red, green and blue (TrueColor, DirectColor), each is the held
        # frame's, in as many bits as the window has. A window whose pixels index a colour map
        # (which the hack does not set: it would show black or noise) and an InputOnly one (SDL's
        # surface would end in Xlib's five lines, BadMatch on X_CreateGC) are refused in one line
        # with exit code 1, as a window that is not there is.
        frame = 40
        page, palette, _ = recorded_frame("glowtunnel", frame, self.scratch())
        plain = self.x_server(640, 480)  # one screen, with the 32-bit visual (ARGB) beside its own
        screens = self.x_server(640, 480, screens=["320x240x8", "640x480x16"])
        visual = "the program draws only into TrueColor or DirectColor windows"
        cases = [
            # (server, screen, the window's visual (None: InputOnly), given by, what the hack does)
            (plain, 0, (32, "TrueColor"), "-window-id", None),
            (plain, 0, (24, "DirectColor"), "-window-id", None),
            (screens, 2, (16, "TrueColor"), "-window-id", None),
            # Xvfb's 8-bit TrueColor has blue in the top bits, which SDL has no surface for.
            (screens, 1, (8, "TrueColor"), "-window-id",
             "its visual is 8-bit TrueColor, whose pixels SDL cannot draw (Unknown window pixel format)"),
            (plain, 0, None, "-window-id", "it is an InputOnly window"),
            (plain, 0, None, "XSCREENSAVER_WINDOW", "it is an InputOnly window"),
            (screens, 0, None, "XSCREENSAVER_WINDOW", "it is an InputOnly window"),
            (screens, 1, (8, "PseudoColor"), "-window-id", f"its visual is 8-bit PseudoColor; {visual}"),
            (screens, 1, (8, "StaticGray"), "XSCREENSAVER_WINDOW", f"its visual is 8-bit StaticGray; {visual}"),
            (screens, 1, (8, "StaticColor"), "-window-id", f"its visual is 8-bit StaticColor; {visual}"),
            (screens, 1, (8, "GrayScale"), "-window-id", f"its visual is 8-bit GrayScale; {visual}"),
        ]
        for server, screen, kind, given, refused in cases:
            with self.subTest(screen=screen, visual=kind or "InputOnly", given=given):
                size = (320, 240)
                window = TestWindow(self, server.display, *size, screen=screen, visual=kind, input_only=not kind)
                if given == "-window-id":
                    args, env = ["-window-id", window.hex], environment(server.display)
                else:
                    args, env = ["-root"], environment(server.display, XSCREENSAVER_WINDOW=window.hex)
                hack = Hack(self, "glowtunnel", args, server.display, env=env, hold=frame)
                if refused:
                    self.assertEqual(hack.ended(), (1, f"glowtunnel: the X window {window.hex} cannot be drawn "
                                                       f"into: {refused}\n"))
                    continue
                hack.wait_for(lambda s: s.get("frame") == str(frame) and s.get("window") == "%dx%d" % size,
                              f"frame {frame} in the window")
                masks, shot = window_bits(window.hex, f"{server.display}.{screen}")
                expected = in_bits(expected_picture(page, palette, *size, picture_box(*size)), masks)
                wrong = [(x, y) for y, row in enumerate(expected) for x, value in enumerate(row)
                         if shot[y][x] & sum(masks) != value]
                self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ")
                hack.process.send_signal(signal.SIGTERM)
                self.assertEqual(hack.ended(), (0, ""))

    def test_a_window_destroyed_as_the_hack_starts_ends_it_without_xlibs_message(self):
        # Destroyed before the hack's check, the window is not there (one line, exit code 1); after
        # it, anywhere from SDL's first look at it to the first frame, its end is the hack's (exit
        # code 0, nothing said). Nothing that fails on the window on the way reaches Xlib's handler.
        server = self.x_server(640, 480)
        outcomes = set()
        for delay in [0, 0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.05, 0.07, 0.1]:
            for _ in range(2):
                with self.subTest(delay=delay):
                    window = TestWindow(self, server.display, 400, 300)
                    hack = Hack(self, "bandtunnel", ["-window-id", window.hex], server.display)
                    time.sleep(delay)
                    window.destroy()
                    ended = hack.ended()
                    self.assertIn(ended, [(0, ""), (1, f"bandtunnel: there is no X window {window.hex} on the "
                                                       f"display '{server.display}'\n")])
                    outcomes.add(ended[0])
        # Both sides of the check were reached.
        self.assertEqual(outcomes, {0, 1})

    def test_what_cannot_be_drawn_into_is_one_line(self):
        server = self.x_server(640, 480)
        no_window = "0x1ffffff0"
        cases = [
            (["-window-id", no_window], environment(server.display),
             (1, f"glowtunnel: there is no X window {no_window} on the display '{server.display}'\n")),
            (["-root"], environment(server.display, XSCREENSAVER_WINDOW="screen"),
             (2, "glowtunnel: XSCREENSAVER_WINDOW is 'screen', which is no X window id\n")),
            (["-root"], environment(None, DISPLAY=None, WAYLAND_DISPLAY="wayland-0"),
             (1, "glowtunnel: no X display to draw on: DISPLAY is not set\n")),
            (["-root"], environment(":97"), (1, "glowtunnel: nothing answers at DISPLAY ':97'\n")),
            (["-root", "--fullscreen"], environment(server.display),
             (2, "glowtunnel: --fullscreen is for a window of the program's own, not with --root; " +
              USAGE.format("glowtunnel") + "\n")),
            (["-window-id", "window"], environment(server.display),
             (2, "glowtunnel: --window-id takes an X window id, such as 0x2a00007; not 'window'; " +
              USAGE.format("glowtunnel") + "\n")),
        ]
        for args, env, expected in cases:
            with self.subTest(args=args):
                hack = Hack(self, "glowtunnel", args, server.display, env=env)
                self.assertEqual(hack.ended(timeout=10), expected)
                self.assertEqual(hack.lines(), [])


class EndAndKeysTest(HackTest):
    """How a hack ends (signals, its window destroyed), and the keys it does not take."""

    def test_sigterm_ends_it_at_once_and_so_do_sigint_and_sighup(self):
        server = self.x_server(1280, 1024)
        for signal_number in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(signal=signal_number.name):
                window = TestWindow(self, server.display, 640, 480)
                hack = Hack(self, "twintunnel", ["-window-id", window.hex], server.display)
                hack.wait_for(lambda s: int(s.get("shown", 0)) > 10, "frames in the window")
                sent = time.monotonic()
                hack.process.send_signal(signal_number)
                code = hack.process.wait(timeout=5)
                took = time.monotonic() - sent
                self.assertEqual(hack.ended(), (0, ""))
                if signal_number == signal.SIGTERM:
                    # XScreenSaver ends a hack with SIGTERM, and the next one starts on the same window.
                    self.assertLess(took, 0.1, "SIGTERM to the end")

    def test_a_signal_from_its_first_instruction_on_ends_it_with_exit_code_0(self):
        # The handlers are the program's first act (platforms/sdl/signal_keystrokes.h), before SDL,
        # the window and the first frame: a signal from then on is a keystroke, which the main
        # program takes at its first frame. Each delay counts from the moment the process shows
        # them (SigCgt, /proc/PID/status). Before that moment nothing of the program's has run: the
        # dynamic loader is still mapping SDL's libraries, which no program can cover.
        server = self.x_server(800, 600)
        env = environment(server.display, XSCREENSAVER_WINDOW=None)
        for signal_number in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            for delay in [0, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05]:
                with self.subTest(signal=signal_number.name, delay=delay):
                    hack = Hack(self, "glowtunnel", ["-root"], server.display, env=env)
                    wait_for_signal_handlers(hack.process.pid)
                    time.sleep(delay)
                    hack.process.send_signal(signal_number)
                    self.assertEqual(hack.ended(), (0, ""))

    def test_a_signal_ignored_when_it_starts_stays_ignored(self):
        # Started under nohup, or by a service that ignores SIGHUP, the hack keeps to it; the other
        # two signals still end it.
        server = self.x_server(800, 600)
        env = environment(server.display, XSCREENSAVER_WINDOW=None)
        signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
        for ignored in signals:
            with self.subTest(ignored=ignored.name):
                hack = Hack(self, "glowtunnel", ["-root"], server.display, env=env, ignored=[ignored])
                line = hack.wait_for(lambda s: int(s.get("shown", 0)) > 5, "frames on the screen")
                hack.process.send_signal(ignored)
                hack.wait_for(lambda s: int(s["shown"]) > int(line["shown"]) + 35, "half a second more")
                hack.process.send_signal(next(other for other in signals if other != ignored))
                self.assertEqual(hack.ended(), (0, ""))

    def test_the_windows_end_ends_it_cleanly(self):
        # XScreenSaver may destroy the window first: what the hack still sends to it fails, and the
        # hack ends as if it had been told to, without X's error message.
        server = self.x_server(1280, 1024)
        for program, frames in [("glowtunnel", 10), ("bandtunnel", 200)]:
            with self.subTest(program=program):
                window = TestWindow(self, server.display, 800, 600)
                hack = Hack(self, program, ["-window-id", window.hex], server.display)
                hack.wait_for(lambda s: int(s.get("shown", 0)) > frames, "frames in the window")
                window.destroy()
                self.assertEqual(hack.ended(timeout=5), (0, ""))

    def test_it_takes_no_keys(self):
        server = self.x_server(1280, 1024)
        window = TestWindow(self, server.display, 640, 480)
        window.focus()
        hack = Hack(self, "checkertunnel", ["-window-id", window.hex], server.display)
        hack.wait_for(lambda s: int(s.get("shown", 0)) > 10, "frames in the window")
        for key in ["a", "space", "Escape", "ctrl+F5", "ctrl+shift+F5", "alt+Return"]:
            xdotool("mousemove", "--window", window.hex, "10", "10", "key", key, display=server.display)
        # The hack gets none of them (SDL asks a window it did not make for no keys) and takes none
        # as a keystroke: once it has followed a resize made after them, it has handled every event
        # the X server sent it before, keys included, and still counts no keystroke.
        window.resize(600, 400)
        line = hack.wait_for(lambda s: s.get("window") == "600x400", "the hack to follow the resize")
        self.assertEqual((int(line["keys"]), int(line["keystrokes"])), (0, 0))
        self.assertTrue(hack.running())
        hack.process.send_signal(signal.SIGTERM)
        self.assertEqual(hack.ended(), (0, ""))  # no screenshot or video was made either


class XScreenSaverTest(HackTest):
    """Under Debian's XScreenSaver itself."""

    def test_under_xscreensaver_the_screen_shows_the_tunnel(self):
        # Debian's XScreenSaver, configured to run this one hack, activated: the screen is the held
        # frame, at the screen's size with bars. XScreenSaver runs no hacks for root, so as root the
        # daemon runs as the user nobody, with a home of its own.
        xscreensaver = shutil.which("xscreensaver")
        if not xscreensaver:
            self.skipTest("XScreenSaver is not installed (scripts/setup.sh package)")
        width, height, frame = 960, 600, 520
        server = self.x_server(width, height)
        home = self.scratch()
        stats = os.path.join(home, "stats")
        # A copy the daemon's user can run wherever the build is.
        hack = os.path.join(home, "glowtunnel")
        shutil.copy2(os.path.join(ARGS.bindir, "glowtunnel"), hack)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("mode: one\nselected: 0\nfade: False\nunfade: False\nsplash: False\nlock: False\n"
                    "timeout: 0:30:00\ncycle: 0:00:00\n"
                    f"programs: {hack} --root \\n\n")
        user = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for path in [home, os.path.join(home, ".xscreensaver"), hack]:
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
            user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
        env = environment(server.display, HOME=home, TUNNEL_DESKTOP_STATS=stats, TUNNEL_DESKTOP_HOLD=str(frame),
                          XDG_RUNTIME_DIR=None, DBUS_SESSION_BUS_ADDRESS=None)
        log = open(os.path.join(home, "xscreensaver.log"), "w")
        daemon = subprocess.Popen([xscreensaver, "-no-splash", "-verbose"], env=env, stdout=log, stderr=log,
                                  cwd=home, **user)

        def stop():
            if daemon.poll() is None:
                daemon.terminate()
                daemon.wait()
            log.close()
        self.addCleanup(stop)

        def command(*args):
            return subprocess.run(["xscreensaver-command", *args], env=env, capture_output=True, text=True, **user)
        wait_until(lambda: command("-time").returncode == 0, "XScreenSaver to answer", timeout=20)
        self.assertEqual(command("-activate").returncode, 0)

        def held():
            try:
                with open(stats) as f:
                    lines = f.read().splitlines()
            except FileNotFoundError:
                return False
            return len(lines) > 1 and f" frame={frame} " in lines[-1]
        wait_until(held, f"the hack to hold frame {frame} on the screen", timeout=20)
        page, palette, _ = recorded_frame("glowtunnel", frame, self.scratch())
        shot = Screenshot(root_window(server.display), server.display)
        write_png(os.path.join(ARGS.artifacts, "xscreensaver-glowtunnel.png"), shot.rows)
        expected = expected_picture(page, palette, width, height, picture_box(width, height, "fit", "4:3"))
        wrong = wrong_pixels(shot, expected)
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ; the screen is in {ARGS.artifacts}")

        # Deactivated, XScreenSaver ends the hack (SIGTERM) and the screen is the desktop again.
        with open(stats) as f:
            first_line = f.readline()
        self.assertIn("path=surface", first_line)
        self.assertEqual(command("-deactivate").returncode, 0)
        try:
            wait_until(lambda: subprocess.run(["pgrep", "-f", "-x", f"{hack} --root"],
                                              capture_output=True).returncode != 0,
                       "the hack to end", timeout=20)
        except AssertionError:
            log.flush()
            with open(os.path.join(home, "xscreensaver.log")) as f:
                said = f.read().splitlines()[-15:]
            raise AssertionError("the hack did not end; XScreenSaver said:\n" + "\n".join(said)) from None


# As xscreensaver-settings 6.06 writes ~/.xscreensaver (cut short): the list ends in an empty line.
SETTINGS_WRITTEN = """# XScreenSaver Preferences File
# Written by xscreensaver-settings 6.06 for nobody on Sat Jan  2 23:55:31 2027.
# https://www.jwz.org/xscreensaver/

timeout:\t0:12:00
mode:\t\tone
selected:\t1

programs:\t\t\t\t\t\t\t\t      \\
\t\t\t\tmaze --root\t\t\t\t    \\n\\
- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\
\t\t\t\tattraction --root\t\t\t    \\n\\

pointerHysteresis:  10
"""

# Written by hand: a list whose last line ends it, a comment, settings after it.
SETTINGS_BY_HAND = """! mine
mode: one
selected: 1
programs:                                          \\
        qix --root                                 \\n\\
        "Maze"    maze --root                      \\n
lock: False
"""

# The programs at the top of the list, and `selected` naming a hack after them (maze).
SETTINGS_THEIRS_FIRST = """mode: one
selected: 6
programs:                                                   \\
        "Glow Tunnel"       glowtunnel --root               \\n\\
        "Pulse Tunnel"      pulsetunnel --root              \\n\\
        "Twin Tunnel"       twintunnel --root               \\n\\
        "Checker Tunnel"    checkertunnel --root            \\n\\
        "Band Tunnel"       bandtunnel --root               \\n\\
        qix --root                                          \\n\\
        maze --root                                         \\n
"""

# One of the programs there already, turned off and with an option of its settings.
SETTINGS_WITH_ONE = """programs: \\
  -  "Glow Tunnel"  glowtunnel --root --aspect square \\n\\
     "Qix"  /usr/libexec/xscreensaver/qix --root \\n\\

"""


class TheUser:
    """Who the commands run as, with a home of the case's own: the test's user, or, as root (for
    whom XScreenSaver runs no hacks and every file is writable), the user nobody."""

    def __init__(self, test):
        self.home = tempfile.mkdtemp(prefix="screensaver-test-home-")
        test.addCleanup(shutil.rmtree, self.home, True)
        self.options = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.home, nobody.pw_uid, nobody.pw_gid)
            self.options = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
        self.settings = os.path.join(self.home, ".xscreensaver")

    def write(self, name, text, mode=0o644):
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        if self.options:
            os.chown(path, self.options["user"], self.options["group"])
        return path

    def folder(self, name):
        path = os.path.join(self.home, name)
        os.mkdir(path)
        if self.options:
            os.chown(path, self.options["user"], self.options["group"])

    def read(self, name=".xscreensaver"):
        with open(os.path.join(self.home, name)) as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.home))

    def run(self, *command, env=None, limit=None):
        def prepare():
            if limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return subprocess.run(list(command), capture_output=True, text=True, cwd="/",
                              env=environment(None, HOME=self.home, **(env or {})), preexec_fn=prepare if limit else None,
                              **self.options)

    def hacks(self, what, **options):
        result = self.run(os.path.join(ARGS.bindir, "tunnel-xscreensaver"), what, **options)
        return result.returncode, result.stdout, result.stderr


def title(program):
    """The name XScreenSaver lists a program under, from its facts (programs/NAME/facts.cmake)."""
    return re.search(r'set\(TITLE "([^"]*)"\)', (ROOT / "programs" / program / "facts.cmake").read_text())[1]


def snapshot(folder):
    """What a folder holds: each name, with a file's bytes (None for anything else)."""
    if not os.path.isdir(folder):
        return None
    paths = {name: os.path.join(folder, name) for name in os.listdir(folder)}
    return {name: pathlib.Path(path).read_bytes() if os.path.isfile(path) else None for name, path in paths.items()}


def listed_programs(text):
    """The programs of the file's programs list, in order: each entry's command, without its folder."""
    value = re.search(r"^[ \t]*programs:(.*?)(?<!\\)$", text, re.M | re.S | re.I)
    if not value:
        return []
    joined = value.group(1).replace("\\\n", "")
    programs = []
    for entry in joined.split("\\n"):
        entry = re.sub(r'^\s*-?\s*(?:[\w-]+:\s*)?(?:"[^"]*"\s*)?', "", entry).strip()
        if entry:
            programs.append(os.path.basename(entry.split()[0]))
    return programs


def outside_the_list(text):
    """The file's lines that are no part of its programs setting."""
    lines, inside = [], False
    for line in text.split("\n"):
        starts = re.match(r"[ \t]*programs:", line, re.I)
        if not inside and not starts:
            lines.append(line)
        inside = (inside or bool(starts)) and line.endswith("\\")
    return lines


class HackListTest(HackTest):
    """tunnel-xscreensaver: the programs added to XScreenSaver's list in ~/.xscreensaver and taken
    out again, and the list as xscreensaver-settings then reads it."""

    def test_add_puts_each_program_in_the_list_once_keeps_the_rest_and_remove_takes_them_out(self):
        cases = [
            # (what the file is, its text (None: there is none), the list after add, whether remove
            # gives back the file as it was)
            ("written by xscreensaver-settings", SETTINGS_WRITTEN, ["maze", "superquadrics", "attraction", *ARGS.programs],
             True),
            ("written by hand", SETTINGS_BY_HAND, ["qix", "maze", *ARGS.programs], True),
            ("with one of them, turned off", SETTINGS_WITH_ONE, ["glowtunnel", "qix", *ARGS.programs[1:]], False),
            ("with no list", "timeout: 0:05:00\nselected: 7\n", ARGS.programs, True),
            ("with the list on one line", "programs: qix --root \\n maze --root\n", ["qix", "maze", *ARGS.programs],
             False),
            ("not there", None, ARGS.programs, False),
        ]
        for what, text, listed, restored in cases:
            with self.subTest(what):
                user = TheUser(self)
                if text is not None:
                    user.write(".xscreensaver", text, 0o600)
                code, out, err = user.hacks("add")
                added = [name for name in ARGS.programs if text is None or name not in listed_programs(text)]
                names = [title(name) for name in added]
                said = ", ".join(names[:-1]) + " and " + names[-1] if len(names) > 1 else names[0]
                tail = ", a new file" if text is None else f"; the file as it was is '{user.settings}.bak'"
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out, f"tunnel-xscreensaver: added {said} to XScreenSaver's list in "
                                      f"'{user.settings}'{tail}\n")
                after = user.read()
                self.assertEqual(listed_programs(after), listed)
                if text is not None:
                    # Every other line, `selected` too: the programs come after every hack of the
                    # user's, and move none of them.
                    self.assertEqual(outside_the_list(after), outside_the_list(text))
                    self.assertEqual(user.read(".xscreensaver.bak"), text)
                    self.assertEqual(os.stat(user.settings + ".bak").st_mode & 0o777, 0o600)
                    self.assertEqual(os.stat(user.settings).st_mode & 0o777, 0o600)
                for name in added:
                    self.assertIn(f'"{title(name)}" \t{name} --root', after)
                # However often it runs, each is there once; the file is not written again.
                self.assertEqual(user.hacks("add"), (0, "tunnel-xscreensaver: the hacks are in XScreenSaver's "
                                                        f"list already, in '{user.settings}'\n", ""))
                self.assertEqual(user.read(), after)
                # Taken out again: every entry of theirs, the rest kept.
                code, out, err = user.hacks("remove")
                self.assertEqual((code, err), (0, ""), out)
                self.assertRegex(out, r"^tunnel-xscreensaver: took .* out of XScreenSaver's list in ")
                removed = user.read()
                self.assertEqual(listed_programs(removed), [name for name in listed if name not in ARGS.programs])
                self.assertEqual(user.read(".xscreensaver.bak"), after)
                if restored:
                    self.assertEqual(removed, text)
                self.assertEqual(user.hacks("remove"), (0, "tunnel-xscreensaver: none of the hacks is in "
                                                           f"XScreenSaver's list in '{user.settings}'\n", ""))
                # No temporary is left.
                self.assertEqual(user.files(), [".xscreensaver", ".xscreensaver.bak"])

    def test_a_file_it_cannot_read_understand_or_write_is_one_line_and_left_as_it_was(self):
        refused = "tunnel-xscreensaver: cannot read '{0}' as XScreenSaver's settings: {1}; nothing was changed\n"
        cases = [
            # (the case, how the home is made, what the command says: the home, the file's path)
            ("a line that is no setting", lambda user: user.write(".xscreensaver", "timeout: 0:05:00\nthis is no setting\n"),
             lambda user: refused.format(user.settings, "line 2 is no setting (NAME: VALUE), comment or blank line: "
                                                        "'this is no setting'")),
            ("two lists", lambda user: user.write(".xscreensaver", "programs: qix --root\nmode: one\nPrograms: maze --root\n"),
             lambda user: refused.format(user.settings, "lines 1 and 3 both set Programs, of which XScreenSaver "
                                                        "takes the second")),
            ("NUL bytes", lambda user: user.write(".xscreensaver", "timeout: 0:05:00\n\0\0\0\n"),
             lambda user: refused.format(user.settings, "it holds NUL bytes: it is no text file")),
            ("a folder", lambda user: user.folder(".xscreensaver"),
             lambda user: f"tunnel-xscreensaver: cannot read '{user.settings}': Is a directory; nothing was changed\n"),
            ("a file it may not write", lambda user: user.write(".xscreensaver", SETTINGS_WRITTEN, 0o444),
             lambda user: f"tunnel-xscreensaver: cannot write '{user.settings}': Permission denied; nothing was "
                          "changed\n"),
            ("a home it may not write", lambda user: (user.write(".xscreensaver", SETTINGS_WRITTEN),
                                                      os.chmod(user.home, 0o555)),
             lambda user: f"tunnel-xscreensaver: cannot write '{user.settings}': Permission denied; nothing was "
                          "changed\n"),
            ("a home that is not there", lambda user: (os.rmdir(user.home),),
             lambda user: f"tunnel-xscreensaver: cannot write '{user.settings}': No such file or directory; nothing "
                          "was changed\n"),
        ]
        for what, make, says in cases:
            with self.subTest(what):
                user = TheUser(self)
                self.addCleanup(lambda home=user.home: os.path.isdir(home) and os.chmod(home, 0o755))
                make(user)
                before = snapshot(user.home)
                self.assertEqual(user.hacks("add"), (2, "", says(user)))
                self.assertEqual(snapshot(user.home), before)

    def test_a_file_that_cannot_be_written_whole_is_left_as_it_was(self):
        # The file size limit (ulimit -f) below the new file's size and above the old one's: the old
        # one is kept beside it, the new one fails, and the file is as it was, with no temporary.
        user = TheUser(self)
        user.write(".xscreensaver", SETTINGS_WRITTEN)
        code, out, err = user.hacks("add", limit=len(SETTINGS_WRITTEN) + 100)
        self.assertEqual((code, out), (2, ""))
        self.assertRegex(err, r"^tunnel-xscreensaver: cannot write '.*\.xscreensaver': File too large; nothing was "
                              r"changed\n$")
        self.assertEqual(user.read(), SETTINGS_WRITTEN)
        self.assertEqual(user.files(), [".xscreensaver", ".xscreensaver.bak"])

    def test_a_link_stays_a_link_to_the_file_it_names(self):
        # Settings kept elsewhere (dotfiles), linked from the home.
        user = TheUser(self)
        user.folder("dotfiles")
        user.write("dotfiles/xscreensaver", SETTINGS_BY_HAND)
        os.symlink("dotfiles/xscreensaver", user.settings)
        self.assertEqual(user.hacks("add")[::2], (0, ""))
        self.assertEqual(os.readlink(user.settings), "dotfiles/xscreensaver")
        self.assertEqual(listed_programs(user.read("dotfiles/xscreensaver")), ["qix", "maze", *ARGS.programs])

    def test_the_command_line(self):
        user = TheUser(self)
        usage = "usage: tunnel-xscreensaver add|remove"
        for args, expected in [([], (2, "", f"tunnel-xscreensaver: say add or remove; {usage}\n")),
                               (["append"], (2, "", f"tunnel-xscreensaver: unknown command 'append'; {usage}\n")),
                               (["add", "now"], (2, "", f"tunnel-xscreensaver: unexpected argument 'now'; {usage}\n")),
                               (["--version"], (0, "tunnel-xscreensaver 1.0\n", ""))]:
            with self.subTest(args=args):
                result = user.run(os.path.join(ARGS.bindir, "tunnel-xscreensaver"), *args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), expected)
        self.assertEqual(user.files(), [])

    def test_xscreensaver_settings_lists_them_under_their_names(self):
        # xscreensaver-settings, with the mode "one", shows the hack that `selected` names: its
        # preview runs that hack's command, and its window is named for it. After add, the five
        # follow the user's own two hacks, at 2 to 6. Taken out of a list they began, `selected`
        # still names the hack it named (maze).
        settings = shutil.which("xscreensaver-settings")
        if not settings:
            self.skipTest("XScreenSaver is not installed (scripts/setup.sh package)")
        server = self.x_server(1280, 1024)

        def shown(text, selections):
            """What xscreensaver-settings previews for each selection in the file (None: the file's
            own), each in a home of its own, side by side; and the titles of their windows."""
            runs = []
            for selected in selections:
                home = TheUser(self)
                home.write(".xscreensaver", text if selected is None else
                           re.sub(r"(?m)^selected:.*$", f"selected: {selected}", text))
                log = open(os.path.join(home.home, "log"), "w+")
                self.addCleanup(log.close)
                process = subprocess.Popen([settings, "--debug"], stdout=log, stderr=log, cwd=home.home,
                                           env=environment(server.display, HOME=home.home, DBUS_SESSION_BUS_ADDRESS=None,
                                                           XDG_RUNTIME_DIR=None), **home.options)
                self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
                runs.append((process, log))

            def preview(log):
                log.seek(0)
                found = re.search(r'scheduling preview "([^"]*)"', log.read())
                return found and found.group(1)

            def titles():
                return set(subprocess.run(["xdotool", "search", "--name", "^XScreenSaver: .* Settings$", "getwindowname",
                                           "%@"], capture_output=True, text=True,
                                          env=environment(server.display)).stdout.splitlines())
            for _, log in runs:
                wait_until(lambda: preview(log), "xscreensaver-settings' preview", timeout=20)
            previews = [preview(log) for _, log in runs]
            wait_until(lambda: len(titles()) >= len(set(previews)), "xscreensaver-settings' windows", timeout=20)
            named = titles()
            for process, _ in runs:
                process.kill()
                process.wait()
            return previews, named

        user = TheUser(self)
        user.write(".xscreensaver", SETTINGS_BY_HAND)
        self.assertEqual(user.hacks("add")[0], 0)
        previews, titles = shown(user.read(), [None, 2, 3, 4, 5, 6])
        self.assertEqual(previews, ["maze --root"] + [f"{name} --root" for name in ARGS.programs])
        self.assertEqual(titles, {f"XScreenSaver: {name} Settings" for name in
                                  ["Maze"] + [title(program) for program in ARGS.programs]})

        user.write(".xscreensaver", SETTINGS_THEIRS_FIRST)
        self.assertEqual(shown(user.read(), [None])[0], ["maze --root"])
        self.assertEqual(user.hacks("remove")[0], 0)
        self.assertRegex(user.read(), r"(?m)^selected: 1$")
        self.assertEqual(shown(user.read(), [None, 0])[0], ["maze --root", "qix --root"])


GROUPS = {
    "window": (WindowTest, None),
    "end-and-keys": (EndAndKeysTest, None),
    "xscreensaver": (XScreenSaverTest, None),
    "hack-list": (HackListTest, None),
}


def main():
    global ARGS
    ARGS = window_harness.parse_arguments(GROUPS, __doc__, lambda parser: parser.add_argument(
        "--artifacts", required=True, help="the folder for what a person may want to look at"))
    sdl_test.ARGS = ARGS
    return window_harness.run_group(GROUPS, ARGS)


if __name__ == "__main__":
    sys.exit(main())
