"""What the window tests (sdl_test.py, screensaver_test.py, windows/windows_test.py) and the
measuring scripts (scripts/measuring.py) share: the lines of the programs' hooks, waiting for what
a program reports, X servers of their own, a program under test, the cursor's cases, and the
command line that runs one group of a test.

The hooks have the same names on both back ends, SDL's and Windows' (each back end's doc says what
it writes), and change nothing when they are not set:
TUNNEL_DESKTOP_STATS=FILE has the window write a first line on how it presents and then a line a
second and one for what it has just handled (a key; on Windows each event, `event=`), all of
`name=value` fields; TUNNEL_DESKTOP_HOLD=N holds the main program after frame N until
TUNNEL_DESKTOP_HOLD_KEYS keystrokes (1 if not set) are waiting; TUNNEL_DESKTOP_CRCS=FILE gets the
CRC-32 of every frame shown. Each wait is for something a program reports or for an X window's
state, never a sleep.
"""
import argparse
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from window_pictures import cursor_visible

# A field of a hook's line: name=value, a value in double quotes holding spaces (SDL's gl="...").
HOOK_FIELD = re.compile(r'([^\s=]+)=("[^"]*"|\S*)')


def hook_fields(line, numbers=False):
    """A line of a hook, `name=value ...`, as a dictionary of strings; with numbers, a value that is
    a number as a float."""
    fields = {}
    for name, value in HOOK_FIELD.findall(line):
        if value.startswith('"') and value.endswith('"') and len(value) > 1:
            value = value[1:-1]
        if numbers:
            try:
                value = float(value)
            except ValueError:
                pass
        fields[name] = value
    return fields


def hook_lines(path, numbers=False):
    """Every whole line of a hook's file, parsed; none while the file is not there yet. A last line
    without its end is still being written, and is left for the next look."""
    try:
        with open(path) as f:
            text = f.read()
    except FileNotFoundError:
        return []
    lines = text.split("\n")[:-1]  # what follows the last newline is not a line yet
    return [hook_fields(line, numbers) for line in lines if line]


def wait_until(condition, what, timeout=10, pause=0.05):
    """Polls until condition() is true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(pause)


def environment(display=None, **changes):
    """This process's environment with DISPLAY set (if given) and the changes made, None removing."""
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def xdotool(*args, display=None):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          env=environment(display)).stdout.split()


def x_geometry(window, display=None):
    """The X window's place and size on the screen."""
    values = dict(item.split("=") for item in xdotool("getwindowgeometry", "--shell", window, display=display))
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screen_size(display=None):
    width, height = xdotool("getdisplaygeometry", display=display)
    return int(width), int(height)


class XServer:
    """Xvfb at a screen size, with openbox as its window manager or without. It picks its display
    number itself (-displayfd), so that servers started side by side never take the same one.
    `options` go to Xvfb; `core` pins the server and its window manager to a core (taskset), for the
    measurements."""

    # Xvfb takes over a display whose lock names a process that is gone (a server a test killed),
    # and two taking over the same one at once may both win: one start at a time, here and in every
    # window test on the machine.
    STARTING = "/tmp/.tunnel-xvfb-starting.lock"

    def __init__(self, width, height, window_manager=True, options=(), core=None):
        pinned = ["taskset", "-c", str(core)] if core is not None else []
        self.server = self.window_manager = None
        read, write = os.pipe()
        with os.fdopen(os.open(self.STARTING, os.O_RDONLY | os.O_CREAT, 0o644)) as starting:  # any user's
            fcntl.flock(starting, fcntl.LOCK_EX)
            self.said = tempfile.TemporaryFile("w+")  # what the server says, for when it fails
            self.server = subprocess.Popen([*pinned, "Xvfb", "-displayfd", str(write), "-screen", "0",
                                            f"{width}x{height}x24", "-nolisten", "tcp", *options],
                                           pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=self.said)
            os.close(write)
            with os.fdopen(read) as number:
                number = number.readline().strip()  # once the server takes connections
        if not number:
            self.server.wait()
            raise AssertionError(f"Xvfb did not start: exit code {self.server.returncode}")
        self.display = ":" + number
        self.env = environment(self.display)
        if window_manager:
            try:
                self.start_window_manager(pinned)
            except BaseException:
                self.stop()
                raise

    def start_window_manager(self, pinned):
        with tempfile.TemporaryFile("w+") as said:
            self.window_manager = subprocess.Popen([*pinned, "openbox"], env=self.env, stdout=said, stderr=said)
            wait_until(lambda: self.window_manager.poll() is not None or
                       subprocess.run(["wmctrl", "-m"], capture_output=True, env=self.env).returncode == 0,
                       "the window manager", 30)
            if self.window_manager.poll() is not None:
                said.seek(0)
                self.said.seek(0)
                raise AssertionError(f"openbox ended: exit code {self.window_manager.returncode}, {said.read()!r}; "
                                     f"Xvfb on {self.display} {'runs' if self.server.poll() is None else 'ended'}, "
                                     f"saying {self.said.read()!r}")

    def stop(self):
        for process in (self.window_manager, self.server):
            if process and process.poll() is None:
                process.terminate()
                process.wait()
        self.said.close()


class Program:
    """A window program under test, from `command`: what it writes on standard error (and on
    standard output, with stdout) read as it comes, and its hook file, in a scratch folder of its
    own, which is also its current folder unless cwd names another. `hook_path` turns a path into
    the program's name for it; with stderr_closed the program starts with no standard error, and
    preexec_fn runs in its process before it starts. With window, its X window (titled with its
    name) is waited for. Waits take at most `timeout` seconds unless told."""

    timeout = 10
    window_timeout = 10

    def __init__(self, test, name, command, env, hook_path=str, hold=None, hold_keys=None, crcs=None, cwd=None,
                 display=None, window=True, window_manager=True, stdout=False, stderr_closed=False, preexec_fn=None):
        self.name = name
        self.display = display
        self.window_manager = window_manager
        self.scratch = tempfile.mkdtemp(prefix="window-test-")
        test.addCleanup(shutil.rmtree, self.scratch, True)
        self.stats_path = os.path.join(self.scratch, "stats")
        env = dict(env, TUNNEL_DESKTOP_STATS=hook_path(self.stats_path))
        for variable, value in [("TUNNEL_DESKTOP_HOLD", hold), ("TUNNEL_DESKTOP_HOLD_KEYS", hold_keys),
                                ("TUNNEL_DESKTOP_CRCS", crcs and hook_path(crcs))]:
            if value:
                env[variable] = str(value)
        def prepare():
            if preexec_fn:
                preexec_fn()
            if stderr_closed:
                os.close(2)
        self.process = subprocess.Popen(command, env=env, cwd=cwd or self.scratch, text=True, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE if stdout else None,
                                        stderr=None if stderr_closed else subprocess.PIPE,
                                        preexec_fn=prepare if preexec_fn or stderr_closed else None)
        self.out, self.err = [], []
        self.readers = [threading.Thread(target=self._read, args=(stream, lines), daemon=True)
                        for stream, lines in ((self.process.stdout, self.out), (self.process.stderr, self.err))
                        if stream]
        for reader in self.readers:
            reader.start()
        test.addCleanup(self.stop)
        self.window = self.wait_for_window() if window else None

    @staticmethod
    def _read(stream, lines):
        for line in stream:
            lines.append(line)

    def stderr(self):
        return "".join(self.err)

    def running(self):
        return self.process.poll() is None

    def assert_running(self):
        assert self.running(), f"{self.name} ended: exit code {self.process.returncode}, {self.stderr()!r}"

    # The hook's lines.

    def lines(self):
        """The hook's lines as dictionaries; the first says how the window presents."""
        return hook_lines(self.stats_path)

    def head(self):
        lines = self.lines()
        return lines[0] if lines else {}

    def latest(self):
        """The latest line on what the window does (none before the first)."""
        lines = [line for line in self.lines()[1:] if "t" in line]
        return lines[-1] if lines else {}

    def events(self, name):
        return [line for line in self.lines() if line.get("event") == name]

    def wait_for(self, condition, what, timeout=None):
        """Until the latest line satisfies the condition; returns that line."""
        wait_until(lambda: not self.running() or condition(self.latest()), what, timeout or self.timeout)
        self.assert_running()
        return self.latest()

    def wait_for_event(self, name, count=1, timeout=None):
        """Until the hook has told of `count` events of that name; returns the last of them."""
        wait_until(lambda: not self.running() or len(self.events(name)) >= count, f"event {name} #{count}",
                   timeout or self.timeout)
        events = self.events(name)
        assert len(events) >= count, f"{self.name} ended before event {name}: {self.stderr()!r}"
        return events[count - 1]

    def wait_for_held_frame(self, frame):
        """Until the held frame is on the screen."""
        return self.wait_for(lambda s: s.get("frame") == str(frame), f"frame {frame} on the screen")

    # The window.

    def wait_for_window(self):
        def find():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{self.name}$"],
                                   capture_output=True, text=True, env=environment(self.display)).stdout.split()
            return found[0] if found else None
        wait_until(lambda: not self.running() or find(), f"the window of {self.name}", self.window_timeout)
        if not self.running():
            self.join_readers()
        self.assert_running()
        return find()

    def geometry(self):
        return x_geometry(self.window, self.display)

    def key(self, key):
        """Typed as on the keyboard, into the program's window, made the active one first. (Sent to
        a window instead, a key whose press ends the program has its release go nowhere, and the X
        server repeats it into the next window.) With no window manager to activate it, the
        keyboard follows the pointer."""
        if self.window_manager:
            xdotool("windowactivate", "--sync", self.window, "key", key, display=self.display)
        else:
            xdotool("mousemove", "--window", self.window, "10", "10", "key", key, display=self.display)

    def key_handled(self, key):
        """Types a key that is no keystroke and waits until the window has handled it: then it has
        handled all that came before it too. Each back end's hook tells it its own way."""
        raise NotImplementedError

    def wait_for_full_screen(self, on, window=(960, 720)):
        """Until the X window covers the screen (on), or is back at the window's size."""
        size = screen_size(self.display) if on else window
        wait_until(lambda: not self.running() or self.geometry()[2:] == size,
                   "full screen" if on else f"the window at {size}", self.timeout)
        self.assert_running()

    # The end.

    def ended(self, timeout=None):
        """The exit code and standard error, once the program has ended by itself."""
        try:
            code = self.process.wait(timeout=timeout or self.timeout)
            self.join_readers()
            return code, self.stderr()
        finally:
            self.stop()

    def join_readers(self):
        # What the program wrote is in the pipes when it has ended; a process that holds them open
        # too (Wine's own) must not hold the test up.
        for reader in self.readers:
            reader.join(5)
            assert not reader.is_alive(), f"the output of {self.name} did not end"

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for reader in self.readers:
            reader.join(5)
        if not any(reader.is_alive() for reader in self.readers):
            for stream in (self.process.stdout, self.process.stderr):
                if stream:
                    stream.close()


class CursorCases:
    """The cursor, as both back ends hide it (read through XFixes): in a window after two seconds
    without motion and back with the motion; in full screen, whether started there or switched
    with Alt+Enter, hidden, and not brought back by motion; in the window again, back with the
    motion. Mixed into a back end's test case, whose program(name, args) starts a program in a
    window of 960x720 on the group's X server, which has a window manager."""

    def test_in_a_window_the_cursor_hides_after_two_seconds_without_motion(self):
        program = self.program("checkertunnel")
        program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames")
        moved = time.monotonic()
        xdotool("mousemove", "--window", program.window, "480", "360")
        wait_until(cursor_visible, "the cursor to show with the motion")
        wait_until(lambda: not cursor_visible(), "the cursor to hide")
        self.assertGreaterEqual(time.monotonic() - moved, 1.5)
        xdotool("mousemove", "--window", program.window, "500", "380")
        wait_until(cursor_visible, "the cursor to come back with the motion")
        program.key("a")
        self.assertEqual(program.ended(), (0, ""))

    def test_in_full_screen_the_cursor_is_hidden_and_motion_leaves_it_so(self):
        for name, start in [("glowtunnel", "--fullscreen"), ("twintunnel", "Alt+Enter")]:
            with self.subTest(start):
                program = self.program(name, ["--fullscreen"] if start == "--fullscreen" else [])
                program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames")
                if start == "Alt+Enter":
                    program.key("alt+Return")
                program.wait_for_full_screen(True)
                xdotool("mousemove", "100", "100")
                wait_until(lambda: not cursor_visible(), "the cursor to hide in full screen")
                xdotool("mousemove", "900", "700")
                program.key_handled("shift")  # once the window has handled it, it has handled the motion
                self.assertFalse(cursor_visible(), "motion in full screen brought the cursor back")
                program.key("alt+Return")
                program.wait_for_full_screen(False)
                xdotool("mousemove", "--window", program.window, "400", "300")
                wait_until(cursor_visible, "the cursor to show in the window")
                program.key("q")
                self.assertEqual(program.ended(), (0, ""))


# One group of a test, run as ctest runs it.

def parse_arguments(groups, doc, add_arguments=None):
    """The command line of a window test: GROUP --bindir DIR --programs a,b,c [test ...], and what
    add_arguments(parser) adds. `--list` alone prints the groups, one a line, for CMake."""
    if sys.argv[1:] == ["--list"]:
        print("\n".join(groups))
        sys.exit(0)
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("group", choices=groups)
    parser.add_argument("--bindir", required=True, help="where the programs are")
    parser.add_argument("--programs", required=True, type=lambda text: text.split(","),
                        help="the programs, comma-separated")
    if add_arguments:
        add_arguments(parser)
    parser.add_argument("tests", nargs="*", help="test names within the group (all by default)")
    args = parser.parse_intermixed_args()  # the tests' names may follow the options
    args.bindir = os.path.abspath(args.bindir)
    return args


def run_group(groups, args):
    """Runs the group's test case, given with its screen (`WxH`) in groups, on an X server of the
    group's own with openbox, made the display of this process and its programs (None: no server,
    for a group that needs none or starts its own). Returns the exit code."""
    case, screen = groups[args.group]
    server = None
    if screen:
        server = XServer(*(int(side) for side in screen.split("x")))
        os.environ["DISPLAY"] = server.display
    try:
        suite = (unittest.TestSuite(case(name) for name in args.tests) if args.tests
                 else unittest.TestLoader().loadTestsFromTestCase(case))
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        if server:
            server.stop()
    return 0 if result.wasSuccessful() and result.testsRun else 1
