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
import pwd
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
from sdl_test import USAGE, Program, recorded_frame
from window_harness import XServer, environment, wait_until, xdotool
from window_pictures import Screenshot, expected_picture, picture_box

ARGS = None  # the command line's options, parsed in main()


class Xlib:
    """The few Xlib calls the test makes windows with."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        v, u, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        for name, restype, argtypes in [
                ("XOpenDisplay", v, [ctypes.c_char_p]), ("XCloseDisplay", i, [v]), ("XDefaultRootWindow", u, [v]),
                ("XCreateSimpleWindow", u, [v, u, i, i, ui, ui, ui, u, u]), ("XMapWindow", i, [v, u]),
                ("XUnmapWindow", i, [v, u]), ("XDestroyWindow", i, [v, u]), ("XResizeWindow", i, [v, u, ui, ui]),
                ("XSetInputFocus", i, [v, u, i, u]), ("XSync", i, [v, i])]:
            function = getattr(x, name)
            function.restype, function.argtypes = restype, argtypes
        self.x = x


XLIB = Xlib()


class TestWindow:
    """A window of the test's own on a display, grey until something draws into it."""

    def __init__(self, test, display, width, height):
        x = XLIB.x
        self.connection = x.XOpenDisplay(display.encode())
        assert self.connection, f"cannot open {display}"
        self.id = x.XCreateSimpleWindow(self.connection, x.XDefaultRootWindow(self.connection), 0, 0, width, height,
                                        0, 0, 0x808080)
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

    def __init__(self, test, name, args, display, env=None, hold=None):
        super().__init__(test, name, args, env=env if env is not None else environment(display), display=display,
                         hold=hold, window=False, window_manager=False)


class HackTest(unittest.TestCase):
    def scratch(self):
        folder = tempfile.mkdtemp(prefix="screensaver-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def x_server(self, width, height):
        """An X server of the case's own, with no window manager, as XScreenSaver's screen has none."""
        server = XServer(width, height, window_manager=False)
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


GROUPS = {
    "window": (WindowTest, None),
    "end-and-keys": (EndAndKeysTest, None),
    "xscreensaver": (XScreenSaverTest, None),
}


def main():
    global ARGS
    ARGS = window_harness.parse_arguments(GROUPS, __doc__, lambda parser: parser.add_argument(
        "--artifacts", required=True, help="the folder for what a person may want to look at"))
    sdl_test.ARGS = ARGS
    return window_harness.run_group(GROUPS, ARGS)


if __name__ == "__main__":
    sys.exit(main())
