"""SDL's programs in a real window on an X server, one group of cases at a time.

usage: sdl_test.py GROUP --bindir DIR --programs a,b,c [test ...]

Each group runs on an X server of its own (Xvfb, 1280x1024, with openbox); the cases that need a
screen of another size, no window manager, or a server to lose start servers of their own. The
programs' hooks (window_harness.py) tell what the window does: a line a second on the way it
presents and the frames drawn and shown, and one as soon as it has handled a key press (with the
key presses handled and the keystrokes taken); and hold the program after a frame until a key is
pressed, so that the picture on the screen can be compared with the frame.
"""
import atexit
import ctypes
import os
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

from product_constants import REFRESH_RATE
import window_harness
from window_harness import CursorCases, XServer, environment, wait_until, xdotool
from window_pictures import Screenshot, expected_picture, picture_box, widen

USAGE = ("usage: {0} [--fullscreen] [--size WxH] [--scale fit|integer] [--aspect 4:3|square] "
         "[--vsync on|off] [--help] [--version]")
ARGS = None  # the command line's options, parsed in main()


def managed_by_window_manager(window, display=None):
    """True once the window manager lists the window as one of its clients."""
    listed = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True,
                            env=environment(display)).stdout.split("\n")
    return any(line.split()[:1] and int(line.split()[0], 16) == int(window) for line in listed)


def recorded_frame(name, frame, folder):
    """Frame `frame` of the program as tunnelcap records it: the page, the palette, and its PNG."""
    subprocess.run([os.path.join(ARGS.bindir, "tunnelcap"), name, "--start-frame", str(frame),
                    "--raw", os.path.join(folder, "page.raw"), "--palette", os.path.join(folder, "palette.bin"),
                    "--png", os.path.join(folder, "tunnelcap-%d.png")], check=True)
    with open(os.path.join(folder, "page.raw"), "rb") as f:
        page = f.read()
    with open(os.path.join(folder, "palette.bin"), "rb") as f:
        palette = f.read()
    with open(os.path.join(folder, f"tunnelcap-{frame}.png"), "rb") as f:
        png = f.read()
    return page, palette, png


def tunnelcap_frames(name, first, last, folder):
    """Frames first..last of the program as tunnelcap records them: the pages and the palette."""
    subprocess.run([os.path.join(ARGS.bindir, "tunnelcap"), name, "--start-frame", str(first),
                    "--frames", str(last - first + 1),
                    "--raw", os.path.join(folder, "pages.raw"), "--palette", os.path.join(folder, "palette.bin")],
                   check=True)
    with open(os.path.join(folder, "pages.raw"), "rb") as f:
        pages = f.read()
    with open(os.path.join(folder, "palette.bin"), "rb") as f:
        palette = f.read()
    return [pages[i:i + 64000] for i in range(0, len(pages), 64000)], palette


def decoded_video(path, folder):
    """What a video holds, decoded with FFmpeg's libraries (video_frames): its fields, and each
    frame in 8-bit RGB."""
    rgb = os.path.join(folder, "frames.rgb")
    run = subprocess.run([os.path.join(ARGS.bindir, "video_frames"), path, rgb], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    fields = dict(item.split("=", 1) for item in run.stdout.split())
    with open(rgb, "rb") as f:
        pictures = f.read()
    os.unlink(rgb)
    size = int(fields["width"]) * int(fields["height"]) * 3
    return fields, [pictures[i:i + size] for i in range(0, len(pictures), size)]


def through_palette(page, palette):
    """A page of colour indices as 8-bit RGB, the palette widened as the video has it."""
    rgb = bytearray(3 * len(page))
    for component in range(3):
        table = bytes(widen(palette[3 * i + component]) for i in range(256))
        rgb[component::3] = page.translate(table)
    return bytes(rgb)


# 14 268 123 ns: Matroska's frame duration at the mode's refresh rate.
FRAME_NANOS = 10 ** 9 * REFRESH_RATE.denominator // REFRESH_RATE.numerator
RECORDING_NAME = r"(?P<name>(?P<program>[a-z]+)-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?\.mkv)"
STARTED = re.compile(r"^(?P<program>[a-z]+): recording " + RECORDING_NAME.replace("?P<program>", "") +
                     r" from frame (?P<first>\d+)$")
SAVED = re.compile(r"^(?P<program>[a-z]+): saved " + RECORDING_NAME.replace("?P<program>", "") +
                   r": (?P<count>\d+) frames, (?P<first>\d+) to (?P<last>\d+) \((?P<seconds>[0-9.]+) s\)"
                   r"; at any size: (?P<command>tunnelcap .*)$")


def check_video(test, program, folder, scratch, started, saved):
    """The video the lines name holds exactly the frames they say, pixel for pixel as tunnelcap
    records them through the palette, at 70.086 frames a second."""
    start, end = STARTED.match(started), SAVED.match(saved)
    test.assertTrue(start, started)
    test.assertTrue(end, saved)
    test.assertEqual(start["program"], program)
    test.assertEqual(end["name"], start["name"])
    first, last, count = int(end["first"]), int(end["last"]), int(end["count"])
    stem = end["name"][:-len(".mkv")]
    test.assertEqual(end["command"], f"tunnelcap {program} --start-frame {first} --frames {count} --size 1080p "
                                     f"--video {stem}-1080p.mp4")
    test.assertEqual((first, last - first + 1), (int(start["first"]), count))
    test.assertEqual(end["seconds"], f"{float(count / REFRESH_RATE):.3f}")
    fields, pictures = decoded_video(os.path.join(folder, end["name"]), scratch)
    test.assertEqual((fields["codec"], fields["pixel_format"], fields["width"], fields["height"]),
                     ("ffv1", "bgr0", "320", "200"))
    test.assertEqual(int(fields["frames"]), count)
    # Each frame at its time, to the millisecond Matroska counts in; the frame duration exact to
    # the nanosecond; the whole as long as the frames.
    test.assertEqual(fields["time_base"], "1/1000")
    test.assertEqual([int(t) for t in fields["times"].split(",")],
                     [round(k * FRAME_NANOS / 10 ** 6) for k in range(count)])
    test.assertEqual(int(fields["default_duration_ns"]), FRAME_NANOS)
    test.assertAlmostEqual(int(fields["duration_us"]) / 1e6, count * FRAME_NANOS / 1e9, delta=0.0015)
    pages, palette = tunnelcap_frames(program, first, last, scratch)
    test.assertEqual(len(pages), count)
    for k, (picture, page) in enumerate(zip(pictures, pages)):
        if picture != through_palette(page, palette):
            test.fail(f"video frame {k} is not frame {first + k}")
    return end["name"], first, last


_xkb_without_console_keys = None


def xkb_without_console_keys():
    """A copy of the keyboard data in which Ctrl+Alt+F1..F12 are the function keys with Ctrl and Alt,
    not the switch to a text console that the X server acts on (and swallows) by default."""
    global _xkb_without_console_keys
    if _xkb_without_console_keys is None:
        folder = tempfile.mkdtemp(prefix="sdl-test-xkb-")
        atexit.register(shutil.rmtree, folder, True)
        shutil.copytree("/usr/share/X11/xkb", os.path.join(folder, "xkb"), symlinks=True)
        controls = os.path.join(folder, "xkb", "symbols", "srvr_ctrl")
        with open(controls) as f:
            text = f.read()
        with open(controls, "w") as f:
            f.write(re.sub(r"XF86_Switch_VT_(\d+)", r"F\1", text))
        _xkb_without_console_keys = os.path.join(folder, "xkb")
    return _xkb_without_console_keys


def window_name(window, display=None):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                          env=environment(display)).stdout.strip()


def loaded(pid, library):
    with open(f"/proc/{pid}/maps") as f:
        return library in f.read()


def wait_for_signal_handlers(pid, timeout=10):
    """Until the process catches SIGHUP, SIGINT or SIGTERM, as /proc/PID/status tells (SigCgt)."""
    wanted = sum(1 << (number - 1) for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM))
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/status") as f:
            caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
        if caught & wanted:
            return
    raise AssertionError(f"process {pid} set no handler for SIGHUP, SIGINT or SIGTERM")


def child_processes(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return f.read().split()


class Program(window_harness.Program):
    """One of SDL's programs from the build, on the display given (by default this process's)."""

    def __init__(self, test, name, args=(), env=None, display=None, file_size_limit=None, ignored=(), **options):
        """`ignored`: signals the program starts with ignored, as under nohup."""
        def prepare():
            if file_size_limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
            for number in ignored:
                signal.signal(number, signal.SIG_IGN)
        super().__init__(test, name, [os.path.join(ARGS.bindir, name), *args],
                         env if env is not None else environment(display), display=display,
                         preexec_fn=prepare if file_size_limit or ignored else None, **options)

    def keystrokes_after(self, presses):
        """The keystrokes the window had put in the keyboard buffer (closing the window included) once
        it had handled `presses` key presses in all, a modifier on its own counting as one: from the
        line the measuring hook writes as soon as the window has handled a key press. The program
        must still be running: a key taken as a keystroke would have ended it."""
        line = self.wait_for(lambda s: int(s.get("keys", 0)) >= presses, f"{presses} key presses handled")
        return int(line["keystrokes"])

    def key_handled(self, key):
        handled, taken = int(self.latest().get("keys", 0)), int(self.latest().get("keystrokes", 0))
        self.key(key)
        assert self.keystrokes_after(handled + len(key.split("+"))) == taken, f"{key} was taken as a keystroke"


def window_size(window, display=None):
    return xdotool("getwindowgeometry", "--shell", window, display=display)[3:5]


def wait_for_size(program, expected):
    wait_until(lambda: not program.running() or window_size(program.window, program.display) == expected,
               f"the window at {expected}")
    assert program.running(), "the program ended"


class XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int),
                ("pad", ctypes.c_long * 12)]  # the rest of an XEvent's 24 longs


def press_key_with_state(window, key, state, display=None):
    """Sends the window a press of `key` with the modifiers `state` (an X modifier mask) held, as the
    X server would with them pressed while another window had the focus: the window sees no press
    of the modifiers themselves."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay((display or os.environ["DISPLAY"]).encode())
    try:
        event = XKeyEvent(type=2, display=connection, window=int(window), root=0, subwindow=0, time=0,
                          x=10, y=10, x_root=10, y_root=10, state=state,
                          keycode=xlib.XKeysymToKeycode(connection, xlib.XStringToKeysym(key.encode())),
                          same_screen=1)
        xlib.XSendEvent(connection, int(window), 1, 1, ctypes.byref(event))  # KeyPressMask
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


class SdlTest(unittest.TestCase):
    def scratch(self):
        folder = tempfile.mkdtemp(prefix="sdl-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def x_server(self, width, height, window_manager=True, console_keys=True):
        """An X server of the case's own; without console_keys, Ctrl+Alt+F1..F12 reach the window."""
        server = XServer(width, height, window_manager, [] if console_keys else ["-xkbdir", xkb_without_console_keys()])
        self.addCleanup(server.stop)
        return server

    def program(self, name, args=()):
        """A program in a window of the group's X server, once the window manager has taken it (for
        the cursor's cases)."""
        program = Program(self, name, args)
        wait_until(lambda: managed_by_window_manager(program.window), "the window manager to take the window")
        return program


class PictureTest(SdlTest):
    """What the window shows: the tunnel, every pixel of the held frame for each way of presenting and
    each placement, and the way it presents."""

    def test_window_shows_the_tunnel_and_a_key_ends_it(self):
        for name in ARGS.programs:
            with self.subTest(name):
                program = Program(self, name)
                self.assertEqual(window_size(program.window), ["WIDTH=960", "HEIGHT=720"])
                # The tunnel is on the screen once the frames have filled the window with colours.
                wait_until(lambda: not program.running() or Screenshot(program.window).colours() > 8, "the tunnel")
                self.assertTrue(program.running())
                program.key("a")
                self.assertEqual(program.ended(), (0, ""))

    def test_the_window_shows_exactly_the_screen_page(self):
        # Each way of presenting, and the options that place the picture: every pixel of the window
        # is the held frame's page pixel under it, through the palette, or black around it.
        cases = [
            # (program, options, environment, the way it presents, window size, scale, aspect)
            ("glowtunnel", [], {}, "surface", (960, 720), "fit", "4:3"),
            ("twintunnel", ["--size", "960x720", "--scale", "integer"], {}, "surface", (960, 720), "integer", "4:3"),
            ("bandtunnel", ["--size=800x500", "--aspect=square"], {}, "surface", (800, 500), "fit", "square"),
            ("checkertunnel", ["--size", "701x397"], {}, "surface", (701, 397), "fit", "4:3"),
            ("pulsetunnel", ["--size", "1000x640", "--scale", "integer", "--aspect", "square"], {}, "surface",
             (1000, 640), "integer", "square"),
            # SDL's renderer: asked for by name, or for vertical sync.
            ("glowtunnel", [], {"SDL_RENDER_DRIVER": "software"}, "renderer", (960, 720), "fit", "4:3"),
            ("glowtunnel", ["--vsync", "on"], {}, "renderer", (960, 720), "fit", "4:3"),
        ]
        frame = 33
        folder = tempfile.mkdtemp(prefix="sdl-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name, options, env, path, size, scale, aspect in cases:
            with self.subTest(name=name, options=options, env=env):
                page, palette, _ = recorded_frame(name, frame, folder)
                program = Program(self, name, options, env=environment(**env), hold=frame)
                way = program.head()
                self.assertEqual(way["path"], path, way)
                program.wait_for_held_frame(frame)
                self.assertEqual(window_size(program.window), [f"WIDTH={size[0]}", f"HEIGHT={size[1]}"])
                shot = Screenshot(program.window)
                expected = expected_picture(page, palette, size[0], size[1], picture_box(*size, scale, aspect))
                wrong = [(x, y) for y in range(size[1]) for x in range(size[0]) if shot.rows[y][x] != expected[y][x]]
                self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ")
                program.key("space")
                self.assertEqual(program.ended(), (0, ""))

    def test_without_a_gpu_the_window_presents_on_its_own_surface(self):
        # Xvfb has only Mesa's software rasterisers: the default renderer is llvmpipe, so the window
        # expands and scales the picture itself, without vertical sync.
        program = Program(self, "pulsetunnel")
        way = program.head()
        self.assertEqual((way["path"], way["vsync"]), ("surface", "off"), way)
        self.assertIn("llvmpipe", way["gl"])
        program.key("a")
        self.assertEqual(program.ended(), (0, ""))

    def test_vsync_off_and_on_choose_the_way_of_presenting(self):
        for args, path, vsync in [(["--vsync", "off"], "surface", "off"), (["--vsync", "on"], "renderer", None)]:
            with self.subTest(args=args):
                program = Program(self, "checkertunnel", args)
                way = program.head()
                self.assertEqual(way["path"], path)
                if vsync:
                    self.assertEqual(way["vsync"], vsync)
                else:
                    # Mesa takes the swap interval on Xvfb; were it refused, the program would say so.
                    self.assertIn(way["vsync"], ["on", "refused"])
                    self.assertEqual(program.stderr(), "" if way["vsync"] == "on" else
                                     "checkertunnel: the display offers no vertical sync here; frames are shown at 70.086 Hz\n")
                program.wait_for(lambda s: int(s.get("shown", 0)) > 10, "frames on the screen")
                program.key("a")
                code, stderr = program.ended()
                self.assertEqual(code, 0, stderr)


class ScreenshotTest(SdlTest):
    """Ctrl+F5: the frame shown, as tunnelcap writes it."""

    def test_ctrl_f5_writes_the_frame_shown_as_tunnelcap_does(self):
        folder = tempfile.mkdtemp(prefix="sdl-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        reference = tempfile.mkdtemp(prefix="sdl-test-")
        self.addCleanup(shutil.rmtree, reference, True)
        _, _, png = recorded_frame("checkertunnel", 200, reference)
        program = Program(self, "checkertunnel", cwd=folder, hold=200)
        program.wait_for_held_frame(200)
        program.key("ctrl+F5")
        wait_until(lambda: len(program.err) >= 1, "the screenshot")
        program.key("ctrl+F5")
        wait_until(lambda: len(program.err) >= 2, "the second screenshot")
        # Not a keystroke: the program goes on. (Ctrl and F5, twice.)
        self.assertEqual(program.keystrokes_after(4), 0)
        command = "tunnelcap checkertunnel --start-frame 200 --size 1080p --png checkertunnel-200-1080p.png"
        self.assertEqual(program.stderr(), f"checkertunnel: saved checkertunnel-200.png; at any size: {command}\n"
                                           f"checkertunnel: saved checkertunnel-200-2.png; at any size: {command}\n")
        self.assertEqual(sorted(os.listdir(folder)), ["checkertunnel-200-2.png", "checkertunnel-200.png"])
        for written in os.listdir(folder):
            with open(os.path.join(folder, written), "rb") as f:
                self.assertEqual(f.read(), png, written)
        program.key("q")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)
        # The command works as it is given, and renders that frame again: 1920x1080, the same page
        # as the capture (which is tunnelcap's frame 200) under its colours.
        words = command.split(" ")
        subprocess.run([os.path.join(ARGS.bindir, words[0])] + words[1:], cwd=reference, check=True)
        with open(os.path.join(reference, "checkertunnel-200-1080p.png"), "rb") as f:
            rendered = f.read()
        self.assertEqual(struct.unpack(">II", rendered[16:24]), (1920, 1080))
        subprocess.run([os.path.join(ARGS.bindir, "tunnelcap"), "checkertunnel", "--frames", "200", "--size", "1080p",
                        "--png", os.path.join(reference, "all-%d.png")], check=True)
        with open(os.path.join(reference, "all-200.png"), "rb") as f:
            self.assertEqual(f.read(), rendered)

    def test_ctrl_f5_into_a_folder_that_cannot_be_written_says_so_and_goes_on(self):
        folder = tempfile.mkdtemp(prefix="sdl-test-")
        program = Program(self, "bandtunnel", cwd=folder, hold=2)
        os.rmdir(folder)  # the current folder is gone: nothing can be written there, even by root
        program.wait_for_held_frame(2)
        program.key("ctrl+F5")
        wait_until(lambda: program.err, "the message")
        self.assertEqual(program.keystrokes_after(2), 0)
        self.assertEqual(program.stderr(), "bandtunnel: cannot write 'bandtunnel-2.png': No such file or directory\n")
        program.key("q")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)

    def test_with_standard_error_closed_the_window_keeps_its_connections_to_itself(self):
        # The first file the program opens takes the lowest free descriptor: were it the connection
        # to the X server, the messages for standard error would go into it.
        folder = tempfile.mkdtemp(prefix="sdl-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = Program(self, "twintunnel", cwd=folder, hold=3, stderr_closed=True)
        program.wait_for_held_frame(3)
        self.assertFalse(os.readlink(f"/proc/{program.process.pid}/fd/2").startswith("socket:"))
        program.key("ctrl+F5")
        wait_until(lambda: os.listdir(folder) == ["twintunnel-3.png"], "the screenshot")
        self.assertEqual(program.keystrokes_after(2), 0)
        program.key("a")
        self.assertEqual(program.ended(), (0, ""))


class RecordingTest(SdlTest):
    """Ctrl+Alt+F5 and Ctrl+Shift+F5: what a video holds, and the window while it records."""

    def test_ctrl_alt_f5_records_every_frame_shown_whatever_the_window_presents(self):
        # On a keyboard map where Ctrl+Alt+F5 reaches the window (by default the X server takes it
        # to switch to a text console, as it would on a desktop).
        server = self.x_server(1280, 1024, console_keys=False)
        folder, scratch = self.scratch(), self.scratch()
        program = Program(self, "pulsetunnel", display=server.display, cwd=folder)
        wait_until(lambda: managed_by_window_manager(program.window, server.display), "the window manager")
        program.wait_for(lambda s: int(s.get("shown", 0)) > 20, "frames on the screen")
        # FFmpeg's libraries are loaded by the first recording, not before.
        self.assertFalse(loaded(program.process.pid, "libavcodec"))
        program.key("ctrl+alt+F5")
        wait_until(lambda: len(program.err) >= 1, "the recording to start")
        self.assertRegex(program.err[0], STARTED)
        self.assertEqual(window_name(program.window, server.display), "pulsetunnel (recording)")
        self.assertTrue(loaded(program.process.pid, "libavcodec"))
        first = int(STARTED.match(program.err[0].rstrip("\n"))["first"])
        # Minimised for a while: the window presents nothing, the video still takes every frame.
        program.wait_for(lambda s: int(s["drawn"]) > first + 70, "a second of frames")
        xdotool("windowminimize", program.window, display=server.display)
        hidden = program.wait_for(lambda s: s.get("visible") == "0", "the window to be minimised")
        program.wait_for(lambda s: int(s["drawn"]) > int(hidden["drawn"]) + 70, "a second minimised")
        xdotool("windowactivate", "--sync", program.window, display=server.display)
        shown = program.wait_for(lambda s: int(s["presents"]) > int(hidden["presents"]) + 10, "frames again")
        program.key("ctrl+alt+F5")
        wait_until(lambda: len(program.err) >= 2, "the video to be saved")
        wait_until(lambda: window_name(program.window, server.display) == "pulsetunnel", "the title to return")
        # Neither start nor stop is a keystroke: the program goes on. (Ctrl, Alt and F5, twice.)
        self.assertEqual(program.keystrokes_after(6), 0)
        name, first, last = check_video(self, "pulsetunnel", folder, scratch, *[line.rstrip("\n") for line in program.err])
        self.assertGreater(last - first + 1, int(shown["shown"]) - int(hidden["shown"]) + 70, "more than was presented")
        self.assertEqual(os.listdir(folder), [name])
        program.key("q")
        code, stderr = program.ended()
        self.assertEqual(code, 0)
        self.assertEqual(len(stderr.splitlines()), 2, stderr)

    def test_a_recording_in_full_screen_is_marked_in_the_bars_only(self):
        # 1280x1024 holds the 4:3 picture as 1280x960, with bars of 32 rows above and below: the
        # mark is a small red square in the top one, and the picture is exactly the frame.
        folder, scratch = self.scratch(), self.scratch()
        program = Program(self, "glowtunnel", ["--fullscreen"], cwd=folder, hold=150)
        wait_for_size(program, ["WIDTH=1280", "HEIGHT=1024"])
        program.wait_for_held_frame(150)
        page, palette, _ = recorded_frame("glowtunnel", 150, scratch)
        box = picture_box(1280, 1024, "fit", "4:3")
        expected = expected_picture(page, palette, 1280, 1024, box)
        red = 0xE01010

        def marked(shot):
            return all(shot.rows[y][x] == red for y in range(8, 24) for x in range(8, 24))

        before = Screenshot(program.window)
        self.assertFalse(marked(before))
        self.assertEqual(before.rows, expected, "the picture and the bars before the recording")
        program.key("ctrl+shift+F5")
        wait_until(lambda: window_name(program.window) == "glowtunnel (recording)", "the recording")
        wait_until(lambda: marked(Screenshot(program.window)), "the mark")
        shot = Screenshot(program.window)
        # Everywhere but the mark, what was there: the picture untouched, the bars black.
        for y in range(1024):
            for x in range(1280):
                if not (8 <= x < 24 and 8 <= y < 24):
                    self.assertEqual(shot.rows[y][x], expected[y][x], (x, y))
        program.key("ctrl+shift+F5")
        wait_until(lambda: window_name(program.window) == "glowtunnel", "the recording to stop")
        wait_until(lambda: not marked(Screenshot(program.window)), "the mark to go")
        self.assertEqual(Screenshot(program.window).rows, expected)
        program.key("q")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)

        # Recorded in full screen, the video holds exactly the frames: the mark is the window's.
        program = Program(self, "twintunnel", ["--fullscreen"], cwd=folder)
        wait_for_size(program, ["WIDTH=1280", "HEIGHT=1024"])
        program.key("ctrl+shift+F5")
        wait_until(lambda: len(program.err) >= 1, "the recording to start")
        wait_until(lambda: marked(Screenshot(program.window)), "the mark")
        first = int(STARTED.match(program.err[0].rstrip("\n"))["first"])
        program.wait_for(lambda s: int(s["drawn"]) > first + 35, "half a second of frames")
        program.key("ctrl+shift+F5")
        wait_until(lambda: len(program.err) >= 2, "the recording to be saved")
        program.key("q")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)
        lines = stderr.splitlines()
        check_video(self, "twintunnel", folder, scratch, lines[0], lines[1])


class RecordingEndTest(SdlTest):
    """How a recording ends: with the program, whichever way it ends, and with what cannot be
    recorded."""

    def test_ending_the_program_during_a_recording_leaves_a_complete_video(self):
        # Ctrl+Shift+F5 too starts and stops a recording: it reaches the window where Ctrl+Alt+F5
        # switches to a text console, as on this server.
        ways = [("a key", lambda p: p.key("a")),
                ("closing the window", lambda p: subprocess.run(["wmctrl", "-c", p.name], check=True)),
                ("SIGTERM", lambda p: p.process.send_signal(signal.SIGTERM)),
                ("SIGINT", lambda p: p.process.send_signal(signal.SIGINT)),
                ("SIGHUP", lambda p: p.process.send_signal(signal.SIGHUP))]
        for way, end in ways:
            with self.subTest(way):
                folder, scratch = self.scratch(), self.scratch()
                program = Program(self, "twintunnel", cwd=folder)
                wait_until(lambda: managed_by_window_manager(program.window), "the window manager")
                program.key("ctrl+shift+F5")
                wait_until(lambda: len(program.err) >= 1, "the recording to start")
                first = int(STARTED.match(program.err[0].rstrip("\n"))["first"])
                program.wait_for(lambda s: int(s["drawn"]) > first + 35, "half a second of frames")
                end(program)
                code, stderr = program.ended()
                self.assertEqual(code, 0, stderr)
                lines = stderr.splitlines()
                self.assertEqual(len(lines), 2, stderr)
                name, _, _ = check_video(self, "twintunnel", folder, scratch, *lines)
                self.assertEqual(os.listdir(folder), [name], "the video alone, no temporary")

    def test_losing_the_x_server_during_a_recording_finishes_the_video(self):
        server = self.x_server(1280, 1024, window_manager=False)
        folder, scratch = self.scratch(), self.scratch()
        program = Program(self, "checkertunnel", display=server.display, window_manager=False, cwd=folder)
        program.key("ctrl+shift+F5")
        wait_until(lambda: program.err, "the recording to start")
        first = int(STARTED.match(program.err[0].rstrip("\n"))["first"])
        program.wait_for(lambda s: int(s["drawn"]) > first + 35, "half a second of frames")
        server.server.kill()
        server.server.wait()
        code, stderr = program.ended(timeout=10)
        lines = stderr.splitlines()
        self.assertEqual((code, len(lines)), (1, 3), stderr)
        self.assertEqual(lines[1], f"checkertunnel: lost the connection to the display '{server.display}'")
        name, _, _ = check_video(self, "checkertunnel", folder, scratch, lines[0], lines[2])
        self.assertEqual(os.listdir(folder), [name])

    def test_recording_what_cannot_be_recorded_is_one_line_and_the_program_goes_on(self):
        libraries = self.scratch()
        with open(os.path.join(libraries, "libavformat.so.59"), "w") as f:
            f.write("not a library")
        gone = tempfile.mkdtemp(prefix="sdl-test-")
        cases = [
            # The folder is gone: nothing can be written there, even by root.
            ("a folder that cannot be written", gone, {},
             r"^glowtunnel: cannot write 'glowtunnel-[0-9-]+\.mkv': No such file or directory$"),
            ("no FFmpeg libraries", self.scratch(), {"LD_LIBRARY_PATH": libraries},
             r"^glowtunnel: cannot load FFmpeg's libavformat\.so\.59 for video: .*libavformat\.so\.59.*$"),
        ]
        for what, folder, changes, message in cases:
            with self.subTest(what):
                program = Program(self, "glowtunnel", cwd=folder, env=environment(**changes))
                if folder == gone:
                    os.rmdir(gone)
                program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames on the screen")
                program.key("ctrl+shift+F5")
                wait_until(lambda: program.err, "the message")
                wait_until(lambda: window_name(program.window) == "glowtunnel", "the title without recording")
                self.assertEqual(program.keystrokes_after(3), 0)
                self.assertEqual(len(program.err), 1, program.stderr())
                self.assertRegex(program.err[0].rstrip("\n"), message)
                if folder != gone:
                    self.assertEqual(os.listdir(folder), [])
                program.key("q")
                code, stderr = program.ended()
                self.assertEqual(code, 0, stderr)

    def test_a_disk_that_fills_during_a_recording_is_one_line_and_the_program_goes_on(self):
        # The file size limit (ulimit -f) as a disk that fills: the video cannot be finished and is
        # removed, as tunnelcap removes a video it cannot finish.
        folder = self.scratch()
        program = Program(self, "bandtunnel", cwd=folder, file_size_limit=300_000)
        program.key("ctrl+shift+F5")
        wait_until(lambda: len(program.err) >= 2, "the recording to fail", timeout=20)
        wait_until(lambda: window_name(program.window) == "bandtunnel", "the title without recording")
        self.assertEqual(program.keystrokes_after(3), 0)
        self.assertRegex(program.err[0].rstrip("\n"), STARTED)
        name = STARTED.match(program.err[0].rstrip("\n"))["name"]
        self.assertEqual(program.err[1:], [f"bandtunnel: cannot write '{name}': File too large\n"])
        self.assertEqual(os.listdir(folder), [])
        program.key("q")
        self.assertEqual(program.ended(), (0, "".join(program.err)))


class WindowTest(SdlTest):
    """The window as the window manager and the screen have it: minimised, on a small screen, made
    larger than the screen, closed."""

    def test_a_minimised_window_presents_nothing_while_the_frames_go_on(self):
        program = Program(self, "glowtunnel")
        wait_until(lambda: managed_by_window_manager(program.window), "the window manager to take the window")
        program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames on the screen")
        xdotool("windowminimize", program.window)
        hidden = program.wait_for(lambda s: s.get("visible") == "0", "the window to be minimised")
        later = program.wait_for(lambda s: int(s["drawn"]) > int(hidden["drawn"]) + 140, "two seconds of frames")
        self.assertEqual(later["presents"], hidden["presents"])
        xdotool("windowactivate", "--sync", program.window)
        program.wait_for(lambda s: int(s["presents"]) > int(later["presents"]) + 10, "presenting again")
        program.key("a")
        self.assertEqual(program.ended(), (0, ""))

    def test_the_window_fits_a_small_screen_with_its_frame(self):
        server = self.x_server(1280, 720)
        program = Program(self, "pulsetunnel", display=server.display)
        wait_for_size(program, ["WIDTH=640", "HEIGHT=480"])
        extents = subprocess.run(["xprop", "-id", program.window, "_NET_FRAME_EXTENTS"], capture_output=True,
                                 text=True, env=environment(server.display), check=True).stdout
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
        self.assertGreater(top, 0)
        x, y, w, h = program.geometry()
        self.assertTrue(x - left >= 0 and y - top >= 0 and x + w + right <= 1280 and y + h + bottom <= 720,
                        (x, y, w, h, left, right, top, bottom))
        program.key("a")
        self.assertEqual(program.ended(), (0, ""))

    def test_a_window_larger_than_the_screen_is_taken_back_to_its_size(self):
        # With a window manager, which keeps to the largest size the window asks for, and without one.
        for window_manager in [True, False]:
            with self.subTest(window_manager=window_manager):
                server = self.x_server(1280, 1024, window_manager)
                program = Program(self, "bandtunnel", display=server.display, window_manager=window_manager)
                if window_manager:
                    wait_until(lambda: managed_by_window_manager(program.window, server.display), "the window manager")
                before = program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames")
                xdotool("windowsize", program.window, "16000", "16000", display=server.display)
                wait_for_size(program, ["WIDTH=1280", "HEIGHT=1024"])
                after = program.wait_for(lambda s: int(s.get("shown", 0)) > int(before["shown"]) + 70 and
                                               s.get("window") == "1280x1024", "frames at the desktop's size")
                self.assertEqual(after["picture"], "1280x960+0+32")
                program.key("a")
                self.assertEqual(program.ended(), (0, ""))

    def test_a_signal_from_its_first_instruction_on_ends_the_program_as_a_key_does(self):
        # SIGTERM, SIGINT and SIGHUP are keystrokes from the program's first act on
        # (platforms/sdl/signal_keystrokes.h): also while it asks, in a child process, what renderer
        # SDL has (a tenth of a second before the window opens), and before SDL sets any handler.
        moments = [
            ("its first instruction", lambda program: wait_for_signal_handlers(program.process.pid)),
            ("the renderer's probe", lambda program: wait_until(lambda: child_processes(program.process.pid),
                                                                "the probe's process", 10, 0)),
            ("its window", lambda program: program.wait_for_window()),
        ]
        for signal_number in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            for moment, wait in moments:
                with self.subTest(signal=signal_number.name, moment=moment):
                    program = Program(self, "twintunnel", window=False)
                    wait(program)
                    program.process.send_signal(signal_number)
                    self.assertEqual(program.ended(), (0, ""))

    def test_an_event_sent_to_a_window_that_is_gone_is_not_the_programs_end(self):
        # SDL wakes its window's thread by an event sent through a second connection; one that
        # reaches the X server after the window is destroyed (as the program ends) fails with
        # BadWindow, which Xlib's own handler made an exit with code 1 and its five lines as SDL
        # closed that connection. Here every such event goes to a window that is not there.
        gone = os.path.join(ARGS.bindir, "libtunnel-test-gone-window.so")
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = environment(LD_PRELOAD=gone, ASAN_OPTIONS=f"{asan}:verify_asan_link_order=0".lstrip(":"))
        program = Program(self, "bandtunnel", env=env)
        program.wait_for(lambda s: int(s.get("shown", 0)) > 10, "frames")
        program.key("a")
        self.assertEqual(program.ended(), (0, ""))

    def test_closing_the_window_ends_the_program_as_a_key_does(self):
        program = Program(self, "pulsetunnel")
        wait_until(lambda: managed_by_window_manager(program.window), "the window manager to take the window")
        subprocess.run(["wmctrl", "-c", "pulsetunnel"], check=True)
        self.assertEqual(program.ended(), (0, ""))


class KeysAndCursorTest(CursorCases, SdlTest):
    """Keys that are no keystrokes, Alt+Enter, and the cursor (window_harness.CursorCases)."""

    def test_modifiers_alone_are_not_keystrokes(self):
        program = Program(self, "bandtunnel")
        for presses, key in enumerate(["shift", "ctrl", "alt", "super"], 1):
            program.key(key)
            self.assertEqual(program.keystrokes_after(presses), 0, key)
        program.key("Escape")
        self.assertEqual(program.ended(), (0, ""))

    def test_an_enter_with_alt_held_is_never_a_keystroke(self):
        # Fast Alt+Enter chords across switches to full screen: an Enter can reach the window with
        # Alt held but its press gone to the window that had the focus. The X server's own state
        # of the press says Alt; SDL's, kept from the keys it saw, does not.
        program = Program(self, "pulsetunnel")
        wait_until(lambda: managed_by_window_manager(program.window), "the window manager to take the window")
        press_key_with_state(program.window, "Return", 1 << 3)  # Mod1Mask: Alt
        wait_for_size(program, ["WIDTH=1280", "HEIGHT=1024"])
        self.assertTrue(program.running())
        program.key("q")
        self.assertEqual(program.ended(), (0, ""))


class OptionsAndFaultsTest(SdlTest):
    """The command line, and no display or a display lost: one line each."""

    def test_options_help_version_and_a_bad_one(self):
        for name in ["glowtunnel", "bandtunnel"]:
            with self.subTest(name):
                run = subprocess.run([os.path.join(ARGS.bindir, name), "--help"], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertTrue(run.stdout.startswith(USAGE.format(name) + "\n"), run.stdout)
                for option in ["--fullscreen", "--size WxH", "--scale fit|integer", "--aspect 4:3|square",
                               "--vsync on|off", "--version", "Ctrl+F5", "Ctrl+Alt+F5"]:
                    self.assertIn(option, run.stdout)
                run = subprocess.run([os.path.join(ARGS.bindir, name), "--version"], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertRegex(run.stdout, rf"^{name} \d+\.\d+ \(SDL \d+\.\d+\.\d+\)\n$")
        # A bad option: one line naming it, with the usage; exit code 2 and no window, with or
        # without a display.
        cases = [(["--frames", "3"], "unknown option '--frames'"),
                 (["--scale", "2"], "--scale takes fit or integer, not '2'"),
                 (["--size", "big"], "--size takes a size WxH, such as 960x720, each side 1..32767; not 'big'"),
                 (["extra"], "unexpected argument 'extra'")]
        for args, message in cases:
            for env in [environment(), environment(DISPLAY=None)]:
                with self.subTest(args=args):
                    program = Program(self, "twintunnel", args, env=env, window=False)
                    code, stderr = program.ended()
                    self.assertEqual((code, stderr), (2, f"twintunnel: {message}; {USAGE.format('twintunnel')}\n"))
                    self.assertEqual(program.lines(), [])  # no window was opened
        # --help to a full standard output: one line on standard error.
        with open("/dev/full", "w") as full:
            run = subprocess.run([os.path.join(ARGS.bindir, "glowtunnel"), "--help"], stdout=full, stderr=subprocess.PIPE,
                                 text=True)
        self.assertEqual((run.returncode, run.stderr),
                         (2, "glowtunnel: cannot write to standard output: No space left on device\n"))
        # --help and --version to a closed standard output (opened on /dev/null at the start, so
        # that no file takes its place): refused in one line, not written to nowhere.
        for option in ["--help", "--version"]:
            with self.subTest(option=option):
                run = subprocess.run([os.path.join(ARGS.bindir, "glowtunnel"), option], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, preexec_fn=lambda: os.close(1))
                self.assertEqual((run.returncode, run.stderr),
                                 (2, f"glowtunnel: standard output is closed; {option} writes to it\n"))

    def test_no_display_is_a_one_line_error_and_exit_code_1(self):
        runtime = tempfile.mkdtemp(prefix="sdl-test-")
        self.addCleanup(shutil.rmtree, runtime, True)
        no_display = dict(DISPLAY=None, WAYLAND_DISPLAY=None, SDL_VIDEODRIVER=None, XDG_RUNTIME_DIR=None,
                          WAYLAND_SOCKET=None)
        cases = [
            ({}, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
            # An empty SDL_VIDEODRIVER asks for no driver: not for one that shows nothing.
            ({"SDL_VIDEODRIVER": ""}, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
            ({"DISPLAY": ":97"}, "nothing answers at DISPLAY ':97'"),
            ({"WAYLAND_DISPLAY": "wayland-9"},
             "WAYLAND_DISPLAY is 'wayland-9' but XDG_RUNTIME_DIR, the folder it is in, is not set"),
            ({"WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": runtime},
             f"no Wayland compositor at '{runtime}/wayland-9'"),
            ({"WAYLAND_DISPLAY": "/nonexistent/socket"}, "no Wayland compositor at '/nonexistent/socket'"),
        ]
        for changes, reason in cases:
            with self.subTest(changes):
                env = environment(**{**no_display, **changes})
                code, stderr = Program(self, "glowtunnel", env=env, window=False).ended(timeout=10)
                self.assertEqual((code, stderr), (1, f"glowtunnel: no display to open a window on: {reason}\n"))

    def test_losing_the_x_server_is_one_line_and_exit_code_1(self):
        server = self.x_server(1280, 1024, window_manager=False)
        program = Program(self, "twintunnel", display=server.display, window_manager=False)
        program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames")
        server.server.kill()
        server.server.wait()
        self.assertEqual(program.ended(timeout=10),
                         (1, f"twintunnel: lost the connection to the display '{server.display}'\n"))


GROUPS = {
    "picture": (PictureTest, "1280x1024"),
    "screenshot": (ScreenshotTest, "1280x1024"),
    "recording": (RecordingTest, "1280x1024"),
    "recording-end": (RecordingEndTest, "1280x1024"),
    "window": (WindowTest, "1280x1024"),
    "keys-and-cursor": (KeysAndCursorTest, "1280x1024"),
    "options-and-faults": (OptionsAndFaultsTest, "1280x1024"),
}


def main():
    global ARGS
    ARGS = window_harness.parse_arguments(GROUPS, __doc__)
    return window_harness.run_group(GROUPS, ARGS)


if __name__ == "__main__":
    sys.exit(main())
