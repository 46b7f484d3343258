"""The Windows programs under Wine, on X servers of their own, one group of cases at a time.

usage: windows_test.py GROUP --bindir DIR --programs a,b,c --prefix DIR --reference DIR --build DIR
                       [--wine wine] [--wineserver wineserver] [--objdump OBJDUMP] [test ...]

GROUP is one of:
  prefix       makes the Wine prefix the others run in (wineboot), if it is not there yet
  build        the files: statically linked, no DLL but the system's, at most 300 KB each, each .scr
               the same program as its .exe, and what `cmake --install` gives
  frames       every frame 1..600 of every program is the reference's (the CRC hook)
  window       the window: its picture, keys, full screen, closing, Ctrl+F5, the cursor, options
  screensaver  the .scr: /s, /p HWND, /c and no argument (the settings dialog), /?
  installer    the installer, silent, for all users and for the current user; what it installs,
               the installed program's frames and screen saver, and the uninstaller
  pace         over 20 s, the frames drawn a second are 70.086, within 0.1 %
  small-screen on a 1280x720 screen: the window opens at 640x480, its frame within the screen
  dpi          at 150 % display scaling: the window is per-monitor aware, its pixels the screen's

Each group but prefix and build runs on an X server of its own (Xvfb with openbox, at the group's
screen size) and in a copy of its own of the Wine prefix that the prefix group makes, with a Wine
server of its own: the groups run side by side, and none sees what another changed. The programs'
hooks (window_harness.py) tell what the window does: a line a second and one for each event (the
first frame, a key taken, the held frame on the screen, the end); they hold the main program after
a frame until keystrokes are waiting, and write the CRC-32 of every frame shown.
"""
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from product_constants import REFRESH_RATE  # noqa: E402
import window_harness  # noqa: E402
from window_harness import CursorCases, wait_until, x_geometry, xdotool  # noqa: E402
from window_pictures import Screenshot, expected_picture, picture_box, widen  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
from dosbox_check import read_png_indices  # noqa: E402  (the reference PNGs' decoder)

REFRESH_HZ = float(REFRESH_RATE)
USAGE = ("usage: {0} [--fullscreen] [--size WxH] [--scale fit|integer] [--aspect 4:3|square] "
         "[--help] [--version]")
# The DLLs a program may import: the system's own.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "msvcrt.dll", "windowscodecs.dll",
               "winmm.dll", "advapi32.dll", "shell32.dll"}
LARGEST_PROGRAM = 400_000  # bytes

ARGS = None  # the command line's options, parsed in main()


# --- Wine -------------------------------------------------------------------------------------

def wine_environment(**changes):
    # No Mono or Gecko to install: the prefix is made without asking.
    return window_harness.environment(**{"WINEPREFIX": ARGS.prefix, "WINEARCH": "win64", "WINEDEBUG": "-all",
                                         "WINEDLLOVERRIDES": "mscoree,mshtml=", **changes})


def windows_path(path):
    """A path of this machine as Wine's programs name it: on drive Z:, the root of the file system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def binary(name):
    return os.path.join(ARGS.bindir, name)


def end_wine(prefix=None):
    """Ends every process of the prefix (the group's, unless given) and waits for its server to go."""
    env = wine_environment(**({"WINEPREFIX": prefix} if prefix else {}))
    subprocess.run([ARGS.wineserver, "-k"], env=env, capture_output=True)
    subprocess.run([ARGS.wineserver, "-w"], env=env, capture_output=True)


def remove_prefix(prefix):
    """A copy of the prefix gone, with its server and the folder of its server's socket, which Wine
    makes in /tmp, names in the prefix's file wineserver and leaves behind."""
    end_wine(prefix)
    try:
        with open(os.path.join(prefix, "wineserver")) as f:
            sockets = f.read().strip()
    except OSError:
        sockets = ""
    if re.fullmatch(r"wine-\w+", sockets):
        shutil.rmtree(os.path.join(tempfile.gettempdir(), sockets), ignore_errors=True)
    shutil.rmtree(prefix, ignore_errors=True)


# --- the reference frames ---------------------------------------------------------------------

def reference_palette(program):
    with open(os.path.join(ARGS.reference, f"palette-{program}.bin"), "rb") as f:
        return f.read()


def reference_page(program, frame):
    return read_png_indices(pathlib.Path(ARGS.reference) / f"{program}-frame{frame:04}.png")


def reference_crcs(program):
    with open(os.path.join(ARGS.reference, f"crc-{program}.txt")) as f:
        return f.read().splitlines()


def differing_pixels(shot, expected):
    return [(x, y) for y, row in enumerate(expected) for x, value in enumerate(row) if shot.rows[y][x] != value]


def png_chunks(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    data, chunks = data[8:], []
    while data:
        length, kind = struct.unpack(">I4s", data[:8])
        body = data[8:8 + length]
        assert struct.unpack(">I", data[8 + length:12 + length])[0] == zlib.crc32(kind + body), kind
        chunks.append((kind, body))
        data = data[12 + length:]
    return chunks


# --- a program under Wine ---------------------------------------------------------------------

class Program(window_harness.Program):
    """A Windows program under Wine, its standard output and error read as they come. `scr`: run as
    the screen saver, its .scr."""

    timeout = 20
    window_timeout = 30

    def __init__(self, test, name, args=(), scr=False, env=None, path=None, wrapper=(), **options):
        """`path`: the program's file, if not the build's; `wrapper`: a command to run Wine with."""
        program = path or binary(name + (".scr" if scr else ".exe"))
        super().__init__(test, name, [*wrapper, ARGS.wine, program, *args], wine_environment(**(env or {})),
                         hook_path=windows_path, stdout=True, **options)

    def key_taken(self, key, action):
        """Types the key and waits for the window to say it took it, and what that was; each
        modifier held with it is a key of its own, and none."""
        before = len(self.events("key"))
        presses = key.split("+")
        self.key(key)
        self.wait_for_event("key", before + len(presses))
        events = self.events("key")[before:before + len(presses)]
        assert [event["action"] for event in events] == ["none"] * (len(presses) - 1) + [action], (key, events)
        return events[-1]

    def key_handled(self, key):
        self.key_taken(key, "none")

    def wait_for_full_screen(self, on, window=(960, 720)):
        # The window's own word for it too, and its inside.
        inside = "%dx%d" % (window_harness.screen_size() if on else window)
        self.wait_for(lambda s: s.get("fullscreen") == ("1" if on else "0") and s.get("window") == inside,
                      "full screen" if on else "the window")
        super().wait_for_full_screen(on, window)

    def end_line(self):
        ends = self.events("end")
        return ends[-1] if ends else {}


def run(name, *args, scr=False, **options):
    """A program's run to its end, for what opens no window: exit code, standard output, error."""
    done = subprocess.run([ARGS.wine, binary(name + (".scr" if scr else ".exe")), *args], env=wine_environment(),
                          capture_output=True, text=True, timeout=60, **options)
    return done.returncode, done.stdout, done.stderr


class Host:
    """windows_test_host.exe: a Windows process of the tests' own (see its source)."""

    def __init__(self, test, *args):
        self.process = subprocess.Popen([ARGS.wine, binary("windows_test_host.exe"), *args], env=wine_environment(),
                                        text=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)

    def line(self, timeout=30):
        result = []
        reader = threading.Thread(target=lambda: result.append(self.process.stdout.readline()), daemon=True)
        reader.start()
        reader.join(timeout)
        assert result and result[0], "the test host said nothing"
        return result[0].rstrip("\n")

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            stream.close()


def detached(test, *command):
    """The program started as Explorer starts it (no console, no standard handles), through the test
    host: the caption and text of its message box ("" if none), and its exit code."""
    host = Host(test, "detached", *command)
    said = {}
    while "exit" not in said:
        key, _, value = host.line().partition("=")
        said[key] = value
    return said.get("box", ""), said.get("text", ""), int(said["exit"])


def settings_dialog(test, *command):
    """The program started through the test host until its dialog shows: the host, the dialog's
    caption, its controls as {id: (checked, text)} in their order, and the control with the focus."""
    host = Host(test, "dialog", *command)
    caption = host.line().partition("box=")[2]
    controls, line = {}, host.line()
    while line.startswith("control="):
        number, checked, text = line.partition("=")[2].split(" ", 2)
        controls[int(number)] = (checked == "1", text)
        line = host.line()
    return host, caption, controls, int(line.partition("focus=")[2])


def keys_to_window(name, *keys):
    """Types the keys into the X window of that name, once it has the focus."""
    found = []
    wait_until(lambda: found.extend(subprocess.run(["xdotool", "search", "--name", f"^{re.escape(name)}$"],
                                                   capture_output=True, text=True).stdout.split()) or found, name, 20)
    xdotool("windowactivate", "--sync", found[0])
    for key in keys:
        xdotool("key", "--clearmodifiers", key)


def registry_values(key):
    """The values of a registry key as {name: data}, None when there is no such key."""
    done = subprocess.run([ARGS.wine, "reg", "query", key], env=wine_environment(), capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
    return values


def program_facts(name):
    """TITLE and the other facts of programs/NAME/facts.cmake."""
    with open(os.path.join(ARGS.source, "programs", name, "facts.cmake")) as f:
        return dict(re.findall(r'^set\((\w+) "?(.*?)"?\)$', f.read(), re.M))


def hack_labels():
    """The labels of the XScreenSaver hack's settings, in their order (packaging/xscreensaver.xml.in)."""
    with open(os.path.join(ARGS.source, "packaging", "xscreensaver.xml.in")) as f:
        page = ElementTree.fromstring(f.read())
    return [option.get("_label") for option in page.iter("option")]


def icon_images(data):
    """An .ico's pictures as {(width, height): bytes}."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    assert (reserved, kind) == (0, 1), "not an icon"
    images = {}
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        images[(width or 256, height or 256)] = (bits, data[offset:offset + size])
    return images


# Settings dialog's control ids (platforms/windows/resources.h).
MONITOR_SHAPE, SQUARE_PIXELS, LARGEST, EQUAL_ROWS = 101, 102, 103, 104


# --- the groups -------------------------------------------------------------------------------

class WithWine(unittest.TestCase):
    """Wine's own processes started first, and ended at the end. (The group's X server has a window
    manager, for what only one does: activating and closing windows, and the frame around them.)"""

    @classmethod
    def setUpClass(cls):
        # Wine's own processes (its server, services and desktop), started by the first Wine process
        # of the group, keep its standard handles to the end: this one's, not a program's under test.
        end_wine()
        cls.idle = subprocess.Popen([ARGS.wine, binary("windows_test_host.exe"), "idle"], env=wine_environment(),
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "^idle host$"],
                                          capture_output=True).returncode == 0, "Wine's desktop", 20)

    @classmethod
    def tearDownClass(cls):
        cls.idle.stdin.close()
        cls.idle.wait()
        end_wine()

    def scratch(self):
        folder = tempfile.mkdtemp(prefix="windows-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def assertShowsExactly(self, window, page, palette, width, height, box):
        shot = Screenshot(window)
        self.assertEqual((shot.width, shot.height), (width, height))
        wrong = differing_pixels(shot, expected_picture(page, palette, width, height, box))
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ")


class PrefixTest(unittest.TestCase):
    def test_the_prefix_is_made(self):
        if not os.path.exists(os.path.join(ARGS.prefix, "system.reg")):
            os.makedirs(ARGS.prefix, exist_ok=True)
            subprocess.run([ARGS.wine, "wineboot", "--init"], env=wine_environment(), capture_output=True,
                           timeout=600)
        self.assertTrue(os.path.exists(os.path.join(ARGS.prefix, "system.reg")), "wineboot made no prefix")
        code, out, err = run("glowtunnel", "--version")
        self.assertEqual((code, err), (0, ""))
        end_wine()  # its registry saved, for the groups to copy


class BuildTest(unittest.TestCase):
    def files(self):
        return [binary(f"{name}.{kind}") for name in ARGS.programs for kind in ("exe", "scr")]

    def test_each_program_is_a_gui_program_needing_no_dll_but_the_systems(self):
        for path in self.files():
            with self.subTest(os.path.basename(path)):
                dump = subprocess.run([ARGS.objdump, "-p", path], check=True, capture_output=True, text=True).stdout
                dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
                self.assertTrue(dlls, "imports nothing?")
                self.assertLessEqual(dlls, SYSTEM_DLLS)
                self.assertRegex(dump, r"Subsystem\s+00000002\s+\(Windows GUI\)")
                self.assertLessEqual(os.path.getsize(path), LARGEST_PROGRAM)
                # The manifest, where Windows looks for it (resource 1 of type 24) and well formed:
                # per-monitor DPI aware.
                resources = subprocess.run([ARGS.windres, "-i", path, "-O", "rc"], check=True, capture_output=True,
                                           text=True).stdout
                self.assertIn("1 24 /* RT_MANIFEST */", resources)
                with open(path, "rb") as f:
                    program = f.read()
                start = program.index(b"<?xml")
                manifest = ElementTree.fromstring(program[start:program.index(b"</assembly>", start) + 11])
                settings = {element.tag.split("}")[1]: element.text for element in manifest.iter()
                            if element.tag.endswith(("}dpiAware", "}dpiAwareness"))}
                self.assertEqual(settings, {"dpiAware": "true/pm", "dpiAwareness": "PerMonitorV2, PerMonitor"})

    def test_each_screen_saver_is_its_program(self):
        for name in ARGS.programs:
            with open(binary(f"{name}.exe"), "rb") as exe, open(binary(f"{name}.scr"), "rb") as scr:
                self.assertEqual(exe.read(), scr.read(), name)

    def test_install_gives_the_programs_the_screen_savers_and_a_text(self):
        folder = tempfile.mkdtemp(prefix="windows-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        subprocess.run(["cmake", "--install", ARGS.build, "--prefix", folder], check=True, capture_output=True)
        installed = sorted(os.path.relpath(os.path.join(root, f), folder)
                           for root, _, files in os.walk(folder) for f in files)
        self.assertEqual(installed, sorted([f"{name}.{kind}" for name in ARGS.programs for kind in ("exe", "scr")] +
                                           ["README.txt", "LICENSE.txt"]))
        with open(os.path.join(folder, "README.txt"), "rb") as f:
            text = f.read()
        self.assertIn(b"glowtunnel.scr", text)
        for name in ARGS.programs:
            self.assertIn(f"\r\n  {name}.exe ".encode(), text)
        with open(os.path.join(folder, "LICENSE.txt"), "rb") as f:
            licence = f.read()
        with open(os.path.join(ARGS.source, "LICENSE"), "rb") as f:
            self.assertEqual(licence, f.read().replace(b"\n", b"\r\n"))
        for text in (text, licence):  # for Notepad: every line ends in CRLF
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
            self.assertTrue(text.endswith(b"\r\n"))

    def test_the_programs_and_the_installer_are_made_again_byte_for_byte(self):
        # No link time in any program's PE header. (The installer's is that of NSIS's stub, the same
        # in every installer it makes.)
        for path in self.files():
            with open(path, "rb") as f:
                data = f.read()
            header = struct.unpack("<I", data[0x3c:0x40])[0]
            self.assertEqual(data[header:header + 4], b"PE\0\0")
            self.assertEqual(struct.unpack("<I", data[header + 8:header + 12])[0], 0, os.path.basename(path))
        # makensis again, from copies of its files elsewhere, made now: the same bytes, so that
        # neither a path of this machine nor a file's time goes into the installer.
        folder = tempfile.mkdtemp(prefix="windows-test-reproduced ")
        self.addCleanup(shutil.rmtree, folder, True)
        made = os.path.join(ARGS.build, "packaging", "windows")
        copies = {}
        for name, path in [("files", os.path.join(made, "installer-files")), ("programs.nsh", os.path.join(made, "programs.nsh")),
                           ("tunnel.nsi", os.path.join(ARGS.source, "packaging", "windows", "tunnel.nsi")),
                           ("icon.ico", os.path.join(ARGS.source, "programs", "glowtunnel", "glowtunnel.ico"))]:
            copies[name] = os.path.join(folder, name)
            if os.path.isdir(path):
                shutil.copytree(path, copies[name], copy_function=shutil.copyfile)  # the files made now
            else:
                shutil.copyfile(path, copies[name])
        again = os.path.join(folder, "setup.exe")
        subprocess.run([ARGS.makensis, "-V2", "-NOCD", f"-DVERSION={ARGS.version}", "-DPUBLISHER=The tunnel authors",
                        f"-DSTAGE={copies['files']}", f"-DPROGRAMS_NSH={copies['programs.nsh']}",
                        f"-DICON={copies['icon.ico']}", f"-DOUTFILE={again}", copies["tunnel.nsi"]],
                       check=True, capture_output=True)
        with open(again, "rb") as f, open(ARGS.installer, "rb") as built:
            self.assertTrue(f.read() == built.read(), "makensis made another installer from the same files")

    def test_each_program_has_its_icon_version_title_and_settings_dialog(self):
        with open(os.path.join(ARGS.source, "LICENSE")) as f:
            copyright = re.search(r"^Copyright \(c\) (.*)$", f.read(), re.M).group(1)
        for name in ARGS.programs:
            title = program_facts(name)["TITLE"]
            for kind in ("exe", "scr"):
                path = binary(f"{name}.{kind}")
                with self.subTest(os.path.basename(path)):
                    # The icon group, as icoutils takes it out again: the committed .ico's pictures.
                    extracted = subprocess.run(["wrestool", "--extract", "--type=14", path], check=True,
                                               capture_output=True).stdout
                    with open(os.path.join(ARGS.source, "programs", name, f"{name}.ico"), "rb") as f:
                        committed = icon_images(f.read())
                    self.assertEqual(icon_images(extracted), committed)
                    self.assertEqual(sorted(committed), [(n, n) for n in (16, 20, 24, 32, 40, 48, 64, 256)])
                    # The version, the title as string 1 (the screen saver list's name) and the
                    # dialog, as windres reads them back.
                    rc = subprocess.run([ARGS.windres, "-i", path, "-O", "rc"], check=True, capture_output=True,
                                        text=True, encoding="latin-1").stdout
                    values = dict(re.findall(r'VALUE "(\w+)", L?"(.*)"', rc))
                    major, minor = ARGS.version.split(".")[:2]
                    self.assertEqual(values, {
                        "CompanyName": copyright.split(" ", 1)[1], "FileDescription": title,
                        "FileVersion": ARGS.version, "InternalName": name, "LegalCopyright": "\\251 " + copyright,
                        "OriginalFilename": f"{name}.exe", "ProductName": "tunnel", "ProductVersion": ARGS.version,
                        "Comments": program_facts(name)["SUMMARY"]})
                    self.assertRegex(rc, rf"FILEVERSION {major}, {minor}, 0, 0")
                    self.assertRegex(rc, rf'STRINGTABLE\s+BEGIN\s+1, "{re.escape(title)}"\s+END')
                    dialog = rc[rc.index(" DIALOGEX "):]
                    self.assertIn(f'CAPTION "{title} settings"', dialog)
                    choices = re.findall(r'AUTORADIOBUTTON "(.*?)"', dialog)
                    self.assertEqual([choice.replace("&", "") for choice in choices], hack_labels())
                    # Each choice and button has a key of its own.
                    self.assertEqual(len({choice[choice.index("&") + 1].lower() for choice in choices}), len(choices))


class FramesTest(WithWine):
    def test_every_frame_of_every_program_is_the_references(self):
        # All five at once: 600 frames take 8.6 s at 70.086 a second.
        folder = self.scratch()
        programs = {name: Program(self, name, crcs=os.path.join(folder, f"{name}.txt")) for name in ARGS.programs}

        def shown(name):
            with open(os.path.join(folder, f"{name}.txt")) as f:
                return f.read().splitlines()
        for name, program in programs.items():
            wait_until(lambda: not program.running() or len(shown(name)) >= 600, f"600 frames of {name}",
                       timeout=120)
            program.assert_running()
        for name, program in programs.items():
            with self.subTest(name):
                program.key("q")
                self.assertEqual(program.ended(), (0, ""))
                if not os.path.exists(os.path.join(ARGS.reference, f"crc-{name}.txt")):
                    self.skipTest(f"no reference frames of {name}")
                crcs = shown(name)
                expected = reference_crcs(name)
                self.assertEqual(len(expected), 600)
                wrong = [i + 1 for i in range(600) if crcs[i] != expected[i]]
                self.assertEqual(wrong[:5], [], f"{len(wrong)} of 600 frames differ")
                # Every frame after those too, once each, in order.
                self.assertEqual([int(line.split()[0]) for line in crcs], list(range(1, len(crcs) + 1)))


class WindowTest(CursorCases, WithWine):
    """The window: its picture, keys, full screen, closing, the cursor (window_harness.CursorCases),
    Ctrl+F5, options."""

    def program(self, name, args=()):
        return Program(self, name, args)

    def test_the_window_shows_exactly_the_screen_page(self):
        cases = [
            # (program, options, window size, scale, aspect)
            ("glowtunnel", [], (960, 720), "fit", "4:3"),
            ("twintunnel", ["--size", "960x720", "--scale", "integer"], (960, 720), "integer", "4:3"),
            ("bandtunnel", ["--size=800x500", "--aspect=square"], (800, 500), "fit", "square"),
            ("checkertunnel", ["--size", "701x397"], (701, 397), "fit", "4:3"),
            ("pulsetunnel", ["--size", "1000x640", "--scale", "integer", "--aspect", "square"], (1000, 640),
             "integer", "square"),
        ]
        frame = 33
        for name, options, size, scale, aspect in cases:
            with self.subTest(name=name, options=options):
                program = Program(self, name, options, hold=frame)
                head = program.head()
                self.assertEqual((head["path"], head["role"], head["timer"]), ("gdi", "program", "high-resolution"))
                self.assertTrue(head["awareness"].startswith("per-monitor"), head)
                held = program.wait_for_event("held")
                self.assertEqual(held["window"], f"{size[0]}x{size[1]}")
                self.assertEqual(x_geometry(program.window)[2:], size)
                self.assertShowsExactly(program.window, reference_page(name, frame), reference_palette(name),
                                        *size, picture_box(*size, scale, aspect))
                program.key_taken("space", "keystroke")
                self.assertEqual(program.ended(), (0, ""))

    def test_a_key_ends_the_program_taking_exactly_one_keystroke(self):
        # Held after frame 2 until two keystrokes wait: the keys that are none leave it held, and of
        # the two keystrokes the program takes one.
        folder = self.scratch()
        program = Program(self, "bandtunnel", cwd=folder, hold=2, hold_keys=2)
        program.wait_for_event("held")
        for key, action in [("shift", "none"), ("ctrl", "none"), ("alt", "none"), ("super", "none"),
                            ("ctrl+F5", "screenshot"), ("ctrl+shift+F5", "record"),
                            ("a", "keystroke")]:
            with self.subTest(key):
                event = program.key_taken(key, action)
                self.assertEqual(event["keystrokes"], "0" if action != "keystroke" else "1")
        self.assertEqual(program.latest()["frame"], "2")
        program.key_taken("F10", "keystroke")  # F10, which opens a window's menu, is a key too
        code, stderr = program.ended()
        self.assertEqual((code, stderr), (0, "bandtunnel: saved bandtunnel-2.png\n"))
        self.assertEqual(program.end_line()["keystrokes"], "1")

    def test_closing_the_window_ends_the_program_as_a_key_does(self):
        program = Program(self, "pulsetunnel")
        program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames on the screen")
        subprocess.run(["wmctrl", "-c", "pulsetunnel"], check=True)
        self.assertEqual(program.ended(), (0, ""))
        # Closing was one keystroke, and the program took it.
        self.assertEqual((program.end_line()["exit"], program.end_line()["keystrokes"]), ("0", "0"))

    def test_alt_enter_goes_to_full_screen_and_back(self):
        program = Program(self, "twintunnel")
        before = program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames on the screen")
        place = x_geometry(program.window)
        program.key_taken("alt+Return", "fullscreen")
        # The window manager may move the window about once more as it takes the new style: the
        # window over the whole screen, as a line of the hook says it is, settles it.
        full = program.wait_for(lambda s: s["fullscreen"] == "1" and s["picture"] == "1280x960+0+32" and
                                (s["window"], s["client"]) == ("1280x1024", "0,0"), "full screen")
        wait_until(lambda: x_geometry(program.window) == (0, 0, 1280, 1024), "the X window over the screen", 20)
        shown = int(full["shown"])
        program.wait_for(lambda s: int(s["shown"]) > shown + 10, "frames in full screen")
        program.key_taken("alt+Return", "fullscreen")
        back = program.wait_for(lambda s: s["fullscreen"] == "0" and s["window"] == "960x720", "the window again")
        self.assertEqual(back["client"], before["client"])
        wait_until(lambda: x_geometry(program.window) == place, "the X window where it was", 20)
        program.key_taken("q", "keystroke")
        self.assertEqual(program.ended(), (0, ""))

    def test_a_minimised_window_presents_nothing_while_the_frames_go_on(self):
        program = Program(self, "glowtunnel")
        program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames on the screen")
        xdotool("windowminimize", program.window)
        hidden = program.wait_for(lambda s: s["visible"] == "0", "the window to be minimised")
        later = program.wait_for(lambda s: int(s["drawn"]) > int(hidden["drawn"]) + 140, "two seconds of frames")
        self.assertEqual(later["presents"], hidden["presents"])
        xdotool("windowactivate", "--sync", program.window)
        program.wait_for(lambda s: int(s["presents"]) > int(later["presents"]) + 10, "presenting again")
        program.key_taken("a", "keystroke")
        self.assertEqual(program.ended(), (0, ""))

    def test_a_window_larger_than_the_screen_is_taken_back_to_its_size(self):
        program = Program(self, "bandtunnel")
        program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames")
        xdotool("windowsize", program.window, "16000", "16000")
        later = program.wait_for(lambda s: s["window"] != "960x720", "the window to be resized")
        width, height = (int(side) for side in later["window"].split("x"))
        self.assertLessEqual((width, height), (1280, 1024))
        program.key_taken("a", "keystroke")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)

    def test_ctrl_f5_writes_the_frame_shown_never_replacing_a_file(self):
        folder = self.scratch()
        # A name that is taken stays as it is: the picture gets the next.
        with open(os.path.join(folder, "checkertunnel-200-2.png"), "wb") as f:
            f.write(b"not ours")
        program = Program(self, "checkertunnel", cwd=folder, hold=200)
        program.wait_for_event("held")
        for _ in range(2):
            program.key_taken("ctrl+F5", "screenshot")
        self.assertTrue(program.running())
        self.assertEqual(program.stderr(), "checkertunnel: saved checkertunnel-200.png\n"
                                           "checkertunnel: saved checkertunnel-200-3.png\n")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["checkertunnel-200-2.png", "checkertunnel-200-3.png", "checkertunnel-200.png"])
        with open(os.path.join(folder, "checkertunnel-200-2.png"), "rb") as f:
            self.assertEqual(f.read(), b"not ours")
        page, palette = reference_page("checkertunnel", 200), reference_palette("checkertunnel")
        for name in ["checkertunnel-200.png", "checkertunnel-200-3.png"]:
            with self.subTest(name):
                with open(os.path.join(folder, name), "rb") as f:
                    chunks = dict(png_chunks(f.read()))
                # Indexed, 8 bits, 320x200, with the program's palette widened; and the pixels the
                # frame's colour indices.
                self.assertEqual(chunks[b"IHDR"], struct.pack(">IIBBBBB", 320, 200, 8, 3, 0, 0, 0))
                self.assertEqual(chunks[b"PLTE"], bytes(widen(c) for c in palette))
                self.assertEqual(read_png_indices(pathlib.Path(folder) / name), page)
        program.key_taken("q", "keystroke")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)

    def test_ctrl_f5_into_a_folder_that_cannot_be_written_says_so_and_goes_on(self):
        folder = tempfile.mkdtemp(prefix="windows-test-")
        program = Program(self, "bandtunnel", cwd=folder, hold=2)
        os.rmdir(folder)  # the current folder is gone: nothing can be written there, even by root
        program.wait_for_event("held")
        program.key_taken("ctrl+F5", "screenshot")
        wait_until(lambda: program.err, "the message", 20)
        self.assertRegex(program.stderr(), r"^bandtunnel: cannot write 'bandtunnel-2\.png': \S[^\n]*\n$")
        program.key_taken("q", "keystroke")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)

    def test_ctrl_f5_on_a_full_disk_gives_the_reason_and_leaves_nothing(self):
        # A 12 KB tmpfs with 8 KB taken, in a mount namespace of the program's own (unshare, as any
        # user may), with a Wine server of its own there too (in a copy of the prefix, without the
        # file that names the group's server), so that both see the tmpfs: the picture's first
        # write stops short, and the next call fails with the reason. The server is started first,
        # alone and to stay (two Wine processes starting on a prefix that has none can both try to
        # make it), then Wine's own processes by the idle host, with its standard handles (the
        # program's output would never end in theirs), before the program.
        probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                "mount -t tmpfs tmpfs /mnt"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no mount namespace to be had here (unshare --user --mount)")
        marker = os.path.join(self.scratch(), "folder")
        script = ('set -e; d=$(mktemp -d -p "$(dirname "$0")"); mount -t tmpfs -o size=12k tmpfs "$d"; '
                  'head -c 8192 /dev/zero > "$d/fill"; cd "$d"; echo "$d" > "$0"; '
                  '"$1" -p < /dev/null > /dev/null 2>&1; shift; '
                  '"$1" "$2" idle < /dev/null > /dev/null 2>&1; shift 2; exec "$@"')
        prefix = os.path.join(self.scratch(), "prefix")
        shutil.copytree(ARGS.prefix, prefix, symlinks=True, ignore=lambda folder, names:
                        ["wineserver"] if folder == ARGS.prefix else [])
        self.addCleanup(remove_prefix, prefix)
        program = Program(self, "pulsetunnel", hold=33, env={"WINEPREFIX": prefix}, wrapper=[
            "unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, marker, ARGS.wineserver,
            ARGS.wine, binary("windows_test_host.exe")])
        program.wait_for_event("held")
        for _ in range(2):
            program.key_taken("ctrl+F5", "screenshot")
        # ERROR_DISK_FULL's words: Wine's, Windows' own.
        self.assertRegex(program.stderr(), r"^(pulsetunnel: cannot write 'pulsetunnel-33\.png': "
                                           r"(Disk full|There is not enough space on the disk)\n){2}$")
        with open(marker) as f:
            folder = f"/proc/{program.process.pid}/root{f.read().strip()}"
        self.assertEqual(os.listdir(folder), ["fill"])  # the temporaries are gone
        program.key_taken("q", "keystroke")
        code, stderr = program.ended()
        self.assertEqual(code, 0, stderr)

    def test_ctrl_f5_takes_a_link_that_leads_nowhere_as_a_name_taken(self):
        folder = self.scratch()
        os.symlink("/nonexistent", os.path.join(folder, "glowtunnel-33-2.png"))
        os.symlink("glowtunnel-33.png.gone", os.path.join(folder, "glowtunnel-33.png"))
        program = Program(self, "glowtunnel", cwd=folder, hold=33)
        program.wait_for_event("held")
        program.key_taken("ctrl+F5", "screenshot")
        program.key_taken("q", "keystroke")
        self.assertEqual(program.ended(), (0, "glowtunnel: saved glowtunnel-33-3.png\n"))
        self.assertEqual(sorted(os.listdir(folder)), ["glowtunnel-33-2.png", "glowtunnel-33-3.png", "glowtunnel-33.png"])
        self.assertEqual(os.readlink(os.path.join(folder, "glowtunnel-33-2.png")), "/nonexistent")
        self.assertEqual(os.readlink(os.path.join(folder, "glowtunnel-33.png")), "glowtunnel-33.png.gone")
        self.assertFalse(os.path.exists("/nonexistent"))
        self.assertEqual(read_png_indices(pathlib.Path(folder) / "glowtunnel-33-3.png"),
                         reference_page("glowtunnel", 33))

    def test_help_version_and_bad_options(self):
        for name in ["glowtunnel", "bandtunnel"]:
            with self.subTest(name):
                code, out, err = run(name, "--help")
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith(USAGE.format(name) + "\n"), out)
                for option in ["--fullscreen", "--size WxH", "--scale fit|integer", "--aspect 4:3|square",
                               "--version", "Ctrl+F5", "Alt+Enter", f"{name}.scr", "/p HWND"]:
                    self.assertIn(option, out)
                self.assertNotIn("--vsync", out)
                self.assertIn(rf"HKEY_CURRENT_USER\Software\tunnel\{name}", out)
                # Windows' own spelling, for the .exe and the .scr alike.
                for program, spelling in [(name, "/?"), (name, "-?"), (name, "-h")]:
                    self.assertEqual(run(program, spelling), (0, out, ""), spelling)
                for spelling in ["/?", "-?"]:
                    self.assertEqual(run(name, spelling, scr=True), (0, out, ""), spelling)
                code, out, err = run(name, "--version")
                self.assertEqual((code, err), (0, ""))
                self.assertRegex(out, rf"^{name} \d+\.\d+ \(Windows, GDI\)\n$")
        cases = [(["--frames", "3"], "unknown option '--frames'"),
                 (["--vsync", "on"], "unknown option '--vsync'"),
                 (["--scale", "2"], "--scale takes fit or integer, not '2'"),
                 (["--size", "big"], "--size takes a size WxH, such as 960x720, each side 1..32767; not 'big'"),
                 (["/s"], "unexpected argument '/s'"),
                 (["extra"], "unexpected argument 'extra'"),
                 # XScreenSaver's options are the Linux hack's: named as typed.
                 (["-root"], "unknown option '-root'"),
                 (["-window-id", "0x1"], "unknown option '-window-id'"),
                 (["--root"], "unknown option '--root'"),
                 (["/?", "extra"], "unexpected argument 'extra'")]
        for args, message in cases:
            with self.subTest(args=args):
                program = Program(self, "twintunnel", args, window=False)
                self.assertEqual(program.ended(), (2, f"twintunnel: {message}; {USAGE.format('twintunnel')}\n"))
                self.assertEqual(program.lines(), [])  # no window was opened
        with open("/dev/full", "w") as full:
            done = subprocess.run([ARGS.wine, binary("glowtunnel.exe"), "--help"], env=wine_environment(),
                                  stdout=full, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertRegex(done.stderr, r"^glowtunnel: cannot write to standard output: \S[^\n]*\n$")

    def test_started_without_a_console_an_error_is_a_message_box(self):
        box, text, code = detached(self, windows_path(binary("glowtunnel.exe")), "--size", "0x0")
        self.assertEqual((box, code), ("glowtunnel", 2))
        self.assertEqual(text, "--size takes a size WxH, such as 960x720, each side 1..32767; not '0x0'; "
                               + USAGE.format("glowtunnel"))


class ScreenSaverTest(WithWine):
    def test_s_shows_the_picture_on_the_whole_screen(self):
        frame = 33
        program = Program(self, "glowtunnel", ["/s"], scr=True, hold=frame)
        head = program.head()
        self.assertEqual(head["role"], "saver")
        held = program.wait_for_event("held")
        self.assertEqual((held["window"], held["client"], held["picture"]), ("1280x1024", "0,0", "1280x960+0+32"))
        self.assertEqual(x_geometry(program.window), (0, 0, 1280, 1024))
        self.assertShowsExactly(program.window, reference_page("glowtunnel", frame), reference_palette("glowtunnel"),
                                1280, 1024, (0, 32, 1280, 960))
        self.assertFalse(window_harness.cursor_visible())
        program.key_taken("shift", "end")  # any key, a modifier too
        self.assertEqual(program.ended(), (0, ""))

    def test_s_ends_with_a_key_a_click_or_the_mouse_moving_away(self):
        ways = [("a key", lambda p: p.key("a")),
                ("a click", lambda p: xdotool("click", "1")),
                ("the mouse moving", lambda p: xdotool("mousemove_relative", "--", "20", "0"))]
        for way, act in ways:
            with self.subTest(way):
                xdotool("mousemove", "640", "512")
                program = Program(self, "twintunnel", ["/S"], scr=True)
                program.wait_for(lambda s: int(s.get("shown", 0)) > 10, "frames on the screen")
                # A nudge of a pixel or two is not the mouse moving away.
                xdotool("mousemove_relative", "--", "2", "-2")
                self.assertEqual(program.wait_for_event("mouse")["action"], "none")
                act(program)
                self.assertEqual(program.ended(), (0, ""))

    def test_p_draws_into_the_preview_window_given_until_it_goes(self):
        for spelling in [lambda hwnd: ["/p", hwnd], lambda hwnd: [f"/p:{hwnd}"], lambda hwnd: ["-P", hwnd]]:
            host = Host(self, "preview", "152", "112")
            hwnd = host.line().partition("=")[2]
            args = spelling(hwnd)
            with self.subTest(args=args):
                program = Program(self, "pulsetunnel", args, scr=True, window=False, hold=33)
                held = program.wait_for_event("held")
                # A child of the window given, all its inside, the picture the largest 4:3 box in it.
                # (Wine shows no child of another process's window on the X server, so its pixels
                # are not to be had here; they are drawn as the window's and the screen saver's are.)
                head = program.head()
                self.assertEqual((head["role"], head["parent"]), ("preview", hwnd))
                self.assertEqual((held["window"], held["picture"]), ("152x112", "149x112+1+0"))
                self.assertEqual(held["visible"], "1")
                host.tell("close")
                self.assertEqual(host.line(), "closed")
                self.assertEqual(program.ended(), (0, ""))

    def test_c_and_no_argument_open_the_settings_with_the_hacks_choices(self):
        # Nothing stored: the monitor's shape and the largest picture, the focus on the first.
        key = r"HKCU\Software\tunnel\bandtunnel"
        for args in [["/c"], [], ["-C"]]:
            with self.subTest(args=args):
                host, caption, controls, focus = settings_dialog(self, windows_path(binary("bandtunnel.scr")), *args)
                self.assertEqual(caption, "Band Tunnel settings")
                choices = [text.replace("&", "") for number, (_, text) in controls.items() if 101 <= number <= 104]
                self.assertEqual(choices, hack_labels())
                self.assertEqual({number: checked for number, (checked, _) in controls.items() if 101 <= number <= 104},
                                 {MONITOR_SHAPE: True, SQUARE_PIXELS: False, LARGEST: True, EQUAL_ROWS: False})
                self.assertEqual((controls[1][1], controls[2][1]), ("OK", "Cancel"))
                self.assertEqual(focus, MONITOR_SHAPE)
                keys_to_window(caption, "Down", "Escape")  # a choice, then Cancel: nothing is kept
                self.assertEqual(host.line(), "exit=0")
                self.assertIsNone(registry_values(key))

    def test_the_settings_are_kept_for_the_user_and_s_runs_with_them(self):
        # By the keyboard alone: the arrow to the next choice, a choice's own key, Enter for OK.
        key = r"HKCU\Software\tunnel\pulsetunnel"
        host, caption, _, _ = settings_dialog(self, windows_path(binary("pulsetunnel.scr")), "/c")
        keys_to_window(caption, "Down", "alt+r", "Return")
        self.assertEqual(host.line(), "exit=0")
        self.assertEqual(registry_values(key), {"aspect": "square", "scale": "integer"})
        # Opened again, the dialog shows them; Tab goes to the size, and its key there picks the
        # other; OK.
        host, caption, controls, _ = settings_dialog(self, windows_path(binary("pulsetunnel.scr")))
        self.assertEqual({n: controls[n][0] for n in (MONITOR_SHAPE, SQUARE_PIXELS, LARGEST, EQUAL_ROWS)},
                         {MONITOR_SHAPE: False, SQUARE_PIXELS: True, LARGEST: False, EQUAL_ROWS: True})
        keys_to_window(caption, "alt+l", "Return")
        self.assertEqual(host.line(), "exit=0")
        self.assertEqual(registry_values(key), {"aspect": "square", "scale": "fit"})
        # /s: square pixels, as large as the screen holds: 1280x800 on the 1280x1024 screen.
        frame = 33
        program = Program(self, "pulsetunnel", ["/s"], scr=True, hold=frame)
        held = program.wait_for_event("held")
        self.assertEqual((held["window"], held["picture"]), ("1280x1024", "1280x800+0+112"))
        self.assertShowsExactly(program.window, reference_page("pulsetunnel", frame), reference_palette("pulsetunnel"),
                                1280, 1024, (0, 112, 1280, 800))
        program.key_taken("a", "end")
        self.assertEqual(program.ended(), (0, ""))
        # A value that is none of the choices is the default's.
        subprocess.run([ARGS.wine, "reg", "add", key, "/v", "aspect", "/d", "round", "/f"], env=wine_environment(),
                       capture_output=True, stdin=subprocess.DEVNULL, check=True)
        program = Program(self, "pulsetunnel", ["/s"], scr=True, hold=frame)
        self.assertEqual(program.wait_for_event("held")["picture"], "1280x960+0+32")
        program.key_taken("a", "end")
        self.assertEqual(program.ended(), (0, ""))

    def test_a_bad_command_line_is_one_line_and_exit_code_2(self):
        cases = [(["/x"], "unknown screen saver option '/x'"),
                 (["/p"], "/p takes the handle of the window to draw into"),
                 (["/p", "12345678"], "no window 12345678 to draw the preview in"),
                 (["--fullscreen"], "unknown screen saver option '--fullscreen'")]
        for args, message in cases:
            with self.subTest(args=args):
                code, out, err = run("glowtunnel", *args, scr=True)
                usage = "; usage: glowtunnel.scr /s | /p HWND | /c | /?" if "no window" not in message else ""
                self.assertEqual((code, out, err), (2, "", f"glowtunnel: {message}{usage}\n"))


def drive_c(*parts):
    """A path in the prefix's drive C:."""
    return os.path.join(ARGS.prefix, "drive_c", *parts)


def start_menu_for_all():
    return drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")


UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\tunnel"


def windows_to_unix(path):
    """A path on drive C: as this machine names it."""
    assert path[:3] == "C:\\", path
    return drive_c(*path[3:].split("\\"))


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(root, f), folder) for root, _, files in os.walk(folder) for f in files)


class InstallerTest(WithWine):
    """The installer (tunnel-VERSION-windows-x64-setup.exe), silent, for all users and for one, and
    its uninstaller."""

    def setup(self, *args):
        done = subprocess.run([ARGS.wine, ARGS.installer, "/S", *args], env=wine_environment(), capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)

    def uninstall(self, folder, *args):
        # The uninstaller runs from a copy of itself in the temporary folder, so that it can take
        # itself out: it is done when its folder is gone.
        uninstaller = os.path.join(folder, "uninstall.exe")
        done = subprocess.run([ARGS.wine, uninstaller, "/S", *args], env=wine_environment(), capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_until(lambda: not os.path.exists(folder), "the uninstaller to take out its folder", 60)

    def assertLinksTo(self, link, target):
        with open(link, "rb") as f:
            data = f.read()
        self.assertTrue(target.encode("utf-16-le") in data or target.encode("latin-1") in data, (link, target))

    def assertInstalledPrograms(self, folder, start_menu, with_savers):
        self.assertEqual(files_under(folder), sorted(
            [f"{name}.exe" for name in ARGS.programs] + (([f"{name}.scr" for name in ARGS.programs]) if with_savers
                                                          else []) + ["LICENSE.txt", "README.txt", "uninstall.exe"]))
        for name in ARGS.programs:
            with open(binary(f"{name}.exe"), "rb") as built, open(os.path.join(folder, f"{name}.exe"), "rb") as f:
                self.assertEqual(f.read(), built.read(), name)
        titles = sorted(f"{program_facts(name)['TITLE']}.lnk" for name in ARGS.programs)
        self.assertEqual(sorted(os.listdir(os.path.join(start_menu, "tunnel"))), titles)
        for name in ARGS.programs:
            link = os.path.join(start_menu, "tunnel", f"{program_facts(name)['TITLE']}.lnk")
            self.assertLinksTo(link, windows_path(os.path.join(folder, f"{name}.exe")).replace(
                "Z:" + os.path.abspath(drive_c()).replace("/", "\\"), "C:"))

    def assertUninstallEntry(self, hive, folder, mode):
        entry = registry_values(rf"{hive}\{UNINSTALL_KEY}")
        self.assertIsNotNone(entry, "no entry in Apps & features")
        uninstaller = folder + r"\uninstall.exe"
        size = int(entry.pop("EstimatedSize"), 16)
        self.assertEqual(entry, {"DisplayName": "tunnel", "DisplayVersion": ARGS.version,
                                 "Publisher": "The tunnel authors", "DisplayIcon": folder + r"\glowtunnel.exe,0",
                                 "InstallLocation": folder, "UninstallString": f'"{uninstaller}" /{mode}',
                                 "QuietUninstallString": f'"{uninstaller}" /{mode} /S', "NoModify": "0x1",
                                 "NoRepair": "0x1"})
        # In KB: the folder's files, and the screen savers in the system folder.
        installed = sum(os.path.getsize(os.path.join(root, f)) for root, _, files in os.walk(windows_to_unix(folder))
                        for f in files)
        if mode == "AllUsers":
            installed += sum(os.path.getsize(drive_c("windows", "system32", f"{name}.scr")) for name in ARGS.programs)
        self.assertEqual(size, (installed + 1023) // 1024)

    def assertNothingLeft(self, *folders):
        for folder in folders:
            self.assertFalse(os.path.exists(folder), folder)
        for key in [rf"HKLM\{UNINSTALL_KEY}", rf"HKCU\{UNINSTALL_KEY}", r"HKLM\Software\tunnel",
                    r"HKCU\Software\tunnel"]:
            self.assertIsNone(registry_values(key), key)
        for name in ARGS.programs:
            self.assertFalse(os.path.exists(drive_c("windows", "system32", f"{name}.scr")), name)

    def test_for_all_users_the_programs_savers_and_entries_and_nothing_after(self):
        self.setup("/AllUsers")
        folder = drive_c("Program Files", "tunnel")
        self.assertInstalledPrograms(folder, start_menu_for_all(), with_savers=False)
        # The screen savers where Windows' settings list them: the system folder.
        for name in ARGS.programs:
            with open(binary(f"{name}.scr"), "rb") as built, \
                    open(drive_c("windows", "system32", f"{name}.scr"), "rb") as f:
                self.assertEqual(f.read(), built.read(), name)
        self.assertUninstallEntry("HKLM", r"C:\Program Files\tunnel", "AllUsers")
        self.assertEqual(registry_values(r"HKLM\Software\tunnel"), {"InstallFolder": r"C:\Program Files\tunnel"})

        # The installed program: every frame 1..600 the reference's.
        crcs = os.path.join(self.scratch(), "crcs.txt")
        program = Program(self, "glowtunnel", path=os.path.join(folder, "glowtunnel.exe"), crcs=crcs)

        def shown():
            with open(crcs) as f:
                return f.read().splitlines()
        wait_until(lambda: not program.running() or len(shown()) >= 600, "600 frames", timeout=120)
        program.key("q")
        self.assertEqual(program.ended(), (0, ""))
        self.assertEqual(shown()[:600], reference_crcs("glowtunnel"))

        # The installed screen saver's settings: square pixels, kept; /s shows them.
        saver = drive_c("windows", "system32", "glowtunnel.scr")
        host, caption, _, _ = settings_dialog(self, r"C:\windows\system32\glowtunnel.scr", "/c")
        keys_to_window(caption, "Down", "Return")
        self.assertEqual(host.line(), "exit=0")
        self.assertEqual(registry_values(r"HKCU\Software\tunnel\glowtunnel"), {"aspect": "square", "scale": "fit"})
        frame = 33
        program = Program(self, "glowtunnel", ["/s"], path=saver, hold=frame)
        self.assertEqual(program.wait_for_event("held")["picture"], "1280x800+0+112")
        self.assertShowsExactly(program.window, reference_page("glowtunnel", frame), reference_palette("glowtunnel"),
                                1280, 1024, (0, 112, 1280, 800))
        program.key_taken("a", "end")
        self.assertEqual(program.ended(), (0, ""))

        self.uninstall(folder, "/AllUsers")
        self.assertNothingLeft(folder, os.path.join(start_menu_for_all(), "tunnel"))

    def test_for_the_current_user_the_chosen_saver_is_theirs_until_uninstalled(self):
        start_menu = drive_c("users", os.environ.get("USER", "root"), "AppData", "Roaming", "Microsoft", "Windows",
                             "Start Menu", "Programs")
        # (/D= is the rest of the command line as it is: Wine's quotes around an argument with a
        # space would be in it.)
        folder = drive_c("tunnel-here")
        self.setup("/CurrentUser", "/ScreenSaver=twintunnel", r"/D=C:\tunnel-here")
        self.assertInstalledPrograms(folder, start_menu, with_savers=True)
        self.assertFalse(os.path.exists(drive_c("windows", "system32", "twintunnel.scr")))
        self.assertFalse(os.path.exists(os.path.join(start_menu_for_all(), "tunnel")))
        self.assertUninstallEntry("HKCU", r"C:\tunnel-here", "CurrentUser")
        self.assertIsNone(registry_values(rf"HKLM\{UNINSTALL_KEY}"))
        # The user's screen saver, by its short name, as Windows' own Install sets it.
        desktop = registry_values(r"HKCU\Control Panel\Desktop")
        chosen = desktop["SCRNSAVE.EXE"]
        self.assertNotIn(" ", chosen)
        unix = subprocess.run([ARGS.wine, "winepath", "--unix", chosen], env=wine_environment(), capture_output=True,
                              text=True, stdin=subprocess.DEVNULL).stdout.strip()
        self.assertTrue(os.path.samefile(unix, os.path.join(folder, "twintunnel.scr")), (chosen, unix))
        self.assertEqual(desktop.get("ScreenSaveActive"), "1")

        self.uninstall(folder, "/CurrentUser")
        self.assertNothingLeft(folder, os.path.join(start_menu, "tunnel"))
        self.assertNotIn("SCRNSAVE.EXE", registry_values(r"HKCU\Control Panel\Desktop"))


class PaceTest(WithWine):
    def test_the_frames_drawn_a_second_are_the_modes_refresh(self):
        program = Program(self, "glowtunnel")
        first = program.wait_for(lambda s: int(s.get("drawn", 0)) > 140, "two seconds of frames")
        last = program.wait_for(lambda s: float(s["drawn_t"]) - float(first["drawn_t"]) >= 20, "20 s more", 40)
        # Frames between the two lines, over the time between those frames' retraces.
        rate = (int(last["drawn"]) - int(first["drawn"])) / (float(last["drawn_t"]) - float(first["drawn_t"]))
        self.assertAlmostEqual(rate / REFRESH_HZ, 1, delta=0.001, msg=f"{rate:.4f} frames a second")
        # The window presents each of them.
        presented = (int(last["presents"]) - int(first["presents"])) / (float(last["t"]) - float(first["t"]))
        self.assertAlmostEqual(presented / REFRESH_HZ, 1, delta=0.01, msg=f"{presented:.3f} presents a second")
        program.key_taken("a", "keystroke")
        self.assertEqual(program.ended(), (0, ""))


class SmallScreenTest(WithWine):
    """On a screen of 1280x720."""

    def test_the_window_fits_a_small_screen_with_its_frame(self):
        program = Program(self, "pulsetunnel")
        line = program.wait_for(lambda s: int(s.get("shown", 0)) > 0, "frames")
        self.assertEqual((line["window"], line["picture"]), ("640x480", "640x480+0+0"))
        extents = subprocess.run(["xprop", "-id", program.window, "_NET_FRAME_EXTENTS"], capture_output=True,
                                 text=True, check=True).stdout
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
        self.assertGreater(top, 0)
        x, y, w, h = x_geometry(program.window)
        self.assertTrue(x - left >= 0 and y - top >= 0 and x + w + right <= 1280 and y + h + bottom <= 720,
                        (x, y, w, h, left, right, top, bottom))
        program.key_taken("a", "keystroke")
        self.assertEqual(program.ended(), (0, ""))


def set_display_scaling(dpi):
    """Wine's display scaling for the group's prefix (its own copy: nothing to undo)."""
    command = ["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
    subprocess.run([ARGS.wine, *command], env=wine_environment(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end_wine()


class DpiTest(WithWine):
    """At 150 % display scaling (144 DPI), on a screen of 1920x1080."""

    @classmethod
    def setUpClass(cls):
        set_display_scaling(144)
        super().setUpClass()

    def test_the_window_is_per_monitor_aware_and_its_pixels_are_the_screens(self):
        # Aware, the window gets the monitor's DPI and its pixels as they are: the picture as sharp
        # as at 100 %, the same pixels. (Wine 8 takes every program as per-monitor aware, manifest or
        # not; the manifest itself is the build group's to check.)
        frame = 33
        program = Program(self, "twintunnel", hold=frame)
        head = program.head()
        self.assertEqual(head["dpi"], "144")
        self.assertTrue(head["awareness"].startswith("per-monitor"), head)
        held = program.wait_for_event("held")
        self.assertEqual((held["window"], held["dpi"]), ("960x720", "144"))
        self.assertShowsExactly(program.window, reference_page("twintunnel", frame), reference_palette("twintunnel"),
                                960, 720, (0, 0, 960, 720))
        program.key_taken("a", "keystroke")
        self.assertEqual(program.ended(), (0, ""))


# Each group with the screen of its X server, if it needs one.
GROUPS = {"prefix": (PrefixTest, "1280x1024"), "build": (BuildTest, None), "frames": (FramesTest, "1280x1024"),
          "window": (WindowTest, "1280x1024"), "screensaver": (ScreenSaverTest, "1280x1024"),
          "installer": (InstallerTest, "1280x1024"), "pace": (PaceTest, "1280x1024"), "small-screen": (SmallScreenTest, "1280x720"), "dpi": (DpiTest, "1920x1080")}


def own_prefix(group):
    """A copy of the prefix that the prefix group made, for this group alone: with a Wine server of
    its own (Wine's names the folder of its socket in the prefix's file wineserver, left out here so
    that the copy gets its own), so that the groups run side by side and none sees another's
    changes, such as the dpi group's display scaling. Made anew each time."""
    if not os.path.exists(os.path.join(ARGS.prefix, "system.reg")):
        sys.exit(f"no Wine prefix at {ARGS.prefix}: the prefix group makes it (ctest -R windows.prefix)")
    copy = f"{ARGS.prefix}-{group}"
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(ARGS.prefix, copy, symlinks=True, ignore=lambda folder, names:
                    ["wineserver"] if folder == ARGS.prefix else [])
    return copy


def add_arguments(parser):
    parser.add_argument("--prefix", required=True, help="the Wine prefix that the prefix group makes")
    parser.add_argument("--reference", required=True, help="the folder of the reference frames")
    parser.add_argument("--build", required=True, help="the build folder, for cmake --install")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--wineserver", default="wineserver")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--windres", default="x86_64-w64-mingw32-windres")
    parser.add_argument("--source", required=True, help="the source tree (programs' facts, LICENSE, icons)")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--installer", required=True, help="the installer, tunnel-VERSION-windows-x64-setup.exe")
    parser.add_argument("--makensis", default="makensis")


def main():
    global ARGS
    ARGS = window_harness.parse_arguments(GROUPS, __doc__, add_arguments)
    ARGS.prefix = os.path.abspath(ARGS.prefix)
    if ARGS.group in ("prefix", "build"):
        return window_harness.run_group(GROUPS, ARGS)
    ARGS.prefix = own_prefix(ARGS.group)
    try:
        return window_harness.run_group(GROUPS, ARGS)
    finally:
        remove_prefix(ARGS.prefix)


if __name__ == "__main__":
    sys.exit(main())
