"""The desktop programs in a real window on an X server (run under xvfb-run).

usage: desktop_test.py BINDIR
"""
import os
import struct
import subprocess
import sys
import time
import unittest

BINDIR = sys.argv.pop(1)
PROGRAMS = ["glowtunnel", "pulsetunnel", "twintunnel", "checkertunnel", "bandtunnel"]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout.split()


def wait_until(condition, what, timeout=10):
    """Polls until condition() is true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def managed_by_window_manager(window):
    """True once the window manager lists the window as one of its clients."""
    listed = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout.split("\n")
    return any(line.split()[:1] and int(line.split()[0], 16) == int(window) for line in listed)


def window_colours(window):
    """The number of distinct colours in a screenshot of the window."""
    xwd = subprocess.run(["xwd", "-silent", "-id", window], check=True, capture_output=True).stdout
    header = struct.unpack(">25I", xwd[:100])
    header_size, bits_per_pixel, bytes_per_line, ncolors = header[0], header[11], header[12], header[19]
    width, height = header[4], header[5]
    assert bits_per_pixel == 32, bits_per_pixel
    pixels = xwd[header_size + 12 * ncolors:]
    colours = set()
    for y in range(0, height, 4):
        row = pixels[y * bytes_per_line: y * bytes_per_line + width * 4]
        colours.update(row[x: x + 3] for x in range(0, len(row), 16))
    return len(colours)


class Program:
    def __init__(self, test, name, env=None):
        self.process = subprocess.Popen([os.path.join(BINDIR, name)], stderr=subprocess.PIPE, text=True, env=env)
        test.addCleanup(self.stop)
        self.window = None
        if env is None:
            self.window = self.wait_for_window(name)

    def wait_for_window(self, name):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            if self.process.poll() is not None:
                raise AssertionError(f"{name} ended before its window showed: exit code "
                                     f"{self.process.returncode}, {self.process.stderr.read()!r}")
            time.sleep(0.05)
        self.process.kill()
        raise AssertionError(f"{name} showed no window")

    def key(self, key):
        # Typed as on the keyboard, into the focused window. (Sent to a window instead, a key whose
        # press ends the program has its release go nowhere, and the X server repeats it into the
        # next window.)
        xdotool("windowactivate", "--sync", self.window, "key", key)

    def running(self):
        return self.process.poll() is None

    def running_after(self, seconds):
        time.sleep(seconds)
        if self.process.poll() is None:
            return True
        print(f"ended by itself: exit code {self.process.returncode}, {self.process.stderr.read()!r}", file=sys.stderr)
        return False

    def ended(self):
        try:
            return self.process.wait(timeout=3), self.process.stderr.read()
        finally:
            self.stop()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


def setUpModule():
    # A window manager, for what only one can do: full screen, and closing a window.
    global window_manager
    window_manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0, "the window manager")


def tearDownModule():
    window_manager.terminate()
    window_manager.wait()


def geometry(window):
    return xdotool("getwindowgeometry", "--shell", window)[3:5]


def wait_for_geometry(program, expected):
    wait_until(lambda: not program.running() or geometry(program.window) == expected, f"the window at {expected}")
    assert program.running(), "the program ended"


class DesktopTest(unittest.TestCase):
    def test_window_shows_the_tunnel_and_a_key_ends_it(self):
        for name in PROGRAMS:
            with self.subTest(name):
                program = Program(self, name)
                self.assertEqual(geometry(program.window), ["WIDTH=960", "HEIGHT=720"])
                # The tunnel is on the screen once the frames have filled the window with colours.
                wait_until(lambda: not program.running() or window_colours(program.window) > 8, "the tunnel")
                self.assertTrue(program.running())
                program.key("a")
                self.assertEqual(program.ended(), (0, ""))

    def test_modifiers_alone_are_not_keystrokes(self):
        program = Program(self, "bandtunnel")
        for key in ["shift", "ctrl", "alt", "super"]:
            program.key(key)
            # Nothing to wait for but time: a keystroke would end the program within a frame or two.
            self.assertTrue(program.running_after(0.3), key)
        program.key("Escape")
        self.assertEqual(program.ended(), (0, ""))

    def test_alt_enter_toggles_the_full_screen(self):
        program = Program(self, "twintunnel")
        wait_until(lambda: managed_by_window_manager(program.window), "the window manager to take the window")
        program.key("alt+Return")
        wait_for_geometry(program, ["WIDTH=1280", "HEIGHT=1024"])
        program.key("alt+Return")
        wait_for_geometry(program, ["WIDTH=960", "HEIGHT=720"])
        program.key("q")
        self.assertEqual(program.ended(), (0, ""))

    def test_closing_the_window_ends_the_program_as_a_key_does(self):
        program = Program(self, "pulsetunnel")
        wait_until(lambda: managed_by_window_manager(program.window), "the window manager to take the window")
        subprocess.run(["wmctrl", "-c", "pulsetunnel"], check=True)
        self.assertEqual(program.ended(), (0, ""))

    def test_no_display_is_a_one_line_error_and_exit_code_1(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        code, stderr = Program(self, "glowtunnel", env).ended()
        self.assertEqual(code, 1)
        self.assertEqual(len(stderr.splitlines()), 1, stderr)
        self.assertTrue(stderr.startswith("glowtunnel: no display to open a window on: "), stderr)


if __name__ == "__main__":
    unittest.main()
