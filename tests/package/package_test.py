"""The Debian package and what `cmake --install` puts under the prefix (tests/package/CMakeLists.txt).

usage: package_test.py --work DIR --prefix PREFIX --version V --programs=a,b,... --source DIR
                       --homepage URL --build DIR CASE

WORK holds packages/tunnel_<version>_<arch>.deb and staged/ (the install under DESTDIR), made by
make_package.cmake from the build in BUILD. Each CASE is a TestCase below.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

parser = argparse.ArgumentParser()
parser.add_argument("--work", required=True)
parser.add_argument("--prefix", required=True)
parser.add_argument("--version", required=True)
parser.add_argument("--programs", required=True)
parser.add_argument("--source", required=True)
parser.add_argument("--homepage", required=True)
parser.add_argument("--build", required=True)
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest

PROGRAMS = [name for name in ARGS.programs.split(",") if name]
# The programs and tunnelcap, each with a man page made from its --help and a bash completion.
TOOLS = PROGRAMS + ["tunnelcap"]
# With the programs, the command that puts them in XScreenSaver's list: its man page is its own.
HACK_LIST = ["tunnel-xscreensaver"] if PROGRAMS else []
COMMANDS = TOOLS + HACK_LIST
PREFIX = ARGS.prefix.rstrip("/")
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
DEB = os.path.join(ARGS.work, "packages", f"tunnel_{ARGS.version}_{ARCH}.deb")
STAGED = os.path.join(ARGS.work, "staged")
APP = "net.tunnelauthors."
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

# Lintian's tags that remain, each with why it stays. Anything else it says fails the test.
EXPLAINED_TAGS = {
    # GCC's ident ("GCC: (Debian 12.2.0-14) 12.2.0"), which the C runtime's own objects bring too;
    # a few dozen bytes, and what CPack's strip leaves. Pedantic, for information.
    "binary-has-unneeded-section",
    # Not a word of ours: the linker merges the tails of string literals, and lintian reads
    # "cannot open a window: " next to "the display offers..." as "withe".
    "spelling-error-in-binary",
}


def expected_files(prefix):
    """Every file the install puts under the prefix, as (path, kind), kind 'binary', 'link' or 'file'."""
    files = {f"{prefix}/bin/{command}": "binary" for command in COMMANDS}
    for program in PROGRAMS:
        files[f"{prefix}/libexec/xscreensaver/{program}"] = "link"
        files[f"{prefix}/share/xscreensaver/config/{program}.xml"] = "file"
        files[f"{prefix}/share/applications/{APP}{program}.desktop"] = "file"
        files[f"{prefix}/share/metainfo/{APP}{program}.metainfo.xml"] = "file"
        files[f"{prefix}/share/tunnel/screenshots/{program}.png"] = "file"
        files[f"{prefix}/share/man/man6/{program}.6.gz"] = "file"
        for size in ICON_SIZES:
            files[f"{prefix}/share/icons/hicolor/{size}x{size}/apps/{program}.png"] = "file"
    for command in HACK_LIST:
        files[f"{prefix}/share/man/man1/{command}.1.gz"] = "file"
    for tool in TOOLS:
        files[f"{prefix}/share/bash-completion/completions/{tool}"] = "file"
    files[f"{prefix}/share/man/man1/tunnelcap.1.gz"] = "file"
    files[f"{prefix}/share/doc/tunnel/copyright"] = "file"
    files[f"{prefix}/share/doc/tunnel/changelog.gz"] = "file"
    return files


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def png_header(path):
    """A PNG's width, height, bit depth and colour type."""
    with open(path, "rb") as f:
        head = f.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return struct.unpack(">IIBB", head[16:26])


def help_options(executable):
    """Every option --help names anywhere in its text: the long ones and XScreenSaver's -root and
    -window-id, whatever their layout."""
    text = run(executable, "--help", check=True).stdout
    return sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-root|-window-id)\b", text)))


class ContentsTest(unittest.TestCase):
    def test_every_file_is_where_it_belongs_and_nothing_else(self):
        listing = run("dpkg-deb", "--contents", DEB, check=True).stdout.splitlines()
        found = {}
        for line in listing:
            fields = line.split()
            mode, path = fields[0], fields[5].lstrip(".")
            if mode.startswith("d"):
                continue
            found[path] = (mode, fields[7] if mode.startswith("l") else None)
        expected = expected_files("/usr")
        self.assertEqual(sorted(found), sorted(expected))
        for path, kind in expected.items():
            mode, target = found[path]
            with self.subTest(path=path):
                if kind == "link":
                    # The hack is the program itself, from where XScreenSaver runs hacks.
                    self.assertEqual(target, "../../bin/" + os.path.basename(path))
                else:
                    self.assertEqual(mode, "-rwxr-xr-x" if kind == "binary" else "-rw-r--r--")

    def test_its_fields_and_dependencies_come_from_the_binaries(self):
        fields = {}
        for line in run("dpkg-deb", "--field", DEB, check=True).stdout.splitlines():
            if not line.startswith(" "):
                name, _, value = line.partition(": ")
                fields[name] = value
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]), ("tunnel", ARGS.version, ARCH))
        depends = fields["Depends"]
        # What the binaries link, with the versions their symbols need (dpkg-shlibdeps).
        for library in ["libc6 (>=", "libsdl2-2.0-0 (>=", "libspng0 (>=", "libgif7 (>=", "libisal2 (>="]:
            self.assertIn(library, depends)
        # FFmpeg's libraries are loaded for a video only: recommended, not depended on.
        recommends = fields["Recommends"]
        for library in ["libavcodec", "libavformat", "libavutil", "libswscale"]:
            self.assertRegex(recommends, rf"\b{library}\d+ \(>= ")
            self.assertNotIn(library, depends)
        self.assertIn("xscreensaver", fields.get("Suggests", ""))
        # The project's site (TUNNEL_PACKAGE_HOMEPAGE), and every kind of file tunnelcap writes.
        self.assertEqual(fields["Homepage"], ARGS.homepage)
        description = run("dpkg-deb", "--field", DEB, "Description", check=True).stdout
        for kind in ["PNG", "GIF", "APNG", "WebP", "FFV1", "H.264", "VP9", "ProRes"]:
            self.assertIn(kind, description)

    def test_the_binaries_are_stripped(self):
        folder = tempfile.mkdtemp(prefix="package-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        run("dpkg-deb", "--extract", DEB, folder, check=True)
        for tool in COMMANDS:
            with self.subTest(tool):
                sections = run("readelf", "--section-headers", "--wide", os.path.join(folder, "usr/bin", tool), check=True).stdout
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)


class SizeTest(unittest.TestCase):
    def test_the_package_is_within_the_limits_docs_packaging_md_gives(self):
        with open(os.path.join(ARGS.source, "docs", "packaging.md")) as f:
            doc = f.read()
        limit = lambda row: int(re.search(rf"^\| {row} \| at most ([\d ]+) bytes", doc, re.M)[1].replace(" ", ""))
        self.assertLessEqual(os.path.getsize(DEB), limit("the `.deb`"))
        listing = run("dpkg-deb", "--contents", DEB, check=True).stdout.splitlines()
        installed = sum(int(line.split()[2]) for line in listing if line.startswith("-"))
        self.assertLessEqual(installed, limit("installed"))


class LintianTest(unittest.TestCase):
    def test_lintian_says_nothing_but_what_is_explained(self):
        result = run("lintian", "--info", "--pedantic", "--display-experimental", DEB)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        unexplained = [line for line in tags if line.split()[2] not in EXPLAINED_TAGS]
        self.assertEqual(unexplained, [], result.stdout + result.stderr)
        self.assertNotIn("E: ", result.stdout)


def readme_install_commands():
    """The commands of the README's block on installing: each line, without its comment."""
    with open(os.path.join(ARGS.source, "README.md")) as f:
        readme = f.read()
    block = re.search(r"^## Installing\n.*?^```sh\n(.*?)^```", readme, re.M | re.S)
    assert block, "README.md has no ```sh block under '## Installing'"
    return [line.split("#")[0].strip() for line in block[1].splitlines() if line.split("#")[0].strip()]


class ReadmeTest(unittest.TestCase):
    """The README's commands that install the package, which work as root (a fresh Debian's root
    has no sudo) and as a user."""

    def test_the_install_commands_name_the_package_as_root_and_as_a_user(self):
        installs = [line for line in readme_install_commands() if "apt-get install" in line]
        package = f"./build-release/packages/{os.path.basename(DEB)}"
        self.assertEqual(installs, [f"apt-get install {package}", f"sudo apt-get install {package}"])
        # The build commands before them make that package: the release preset's, whose cpack
        # writes into build-release/packages (CMakePresets.json).
        commands = readme_install_commands()
        self.assertIn("cpack --preset release", " ".join(commands))
        with open(os.path.join(ARGS.source, "CMakePresets.json")) as f:
            self.assertIn('"packageDirectory": "${sourceDir}/build-release/packages"', f.read())

    def test_as_a_user_the_shell_gives_sudo_the_install(self):
        # A stand-in sudo, first on the PATH, notes what the shell gives it.
        folder = tempfile.mkdtemp(prefix="package-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "sudo"), "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$(dirname "$0")/given"\n')
        os.chmod(os.path.join(folder, "sudo"), 0o755)
        line = next(line for line in readme_install_commands() if line.startswith("sudo "))
        result = run("sh", "-c", line, env=dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}"), cwd=folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(folder, "given")) as f:
            self.assertEqual(f.read().split(), ["apt-get", "install", f"./build-release/packages/{os.path.basename(DEB)}"])


class InstalledFiles:
    """Checks of what an install put under a root (the staged folder, or / itself)."""

    def check_menu_entries_and_metadata(self, root, prefix):
        for program in PROGRAMS:
            with self.subTest(program=program):
                desktop = f"{root}{prefix}/share/applications/{APP}{program}.desktop"
                result = run("desktop-file-validate", desktop)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
                with open(desktop) as f:
                    entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
                self.assertEqual((entry["Exec"], entry["Icon"], entry["Type"]), (program, program, "Application"))
                self.assertTrue(entry["Name"] and entry["Comment"])
                # Main categories that menus show.
                self.assertIn("Game", entry["Categories"].split(";"))
                metainfo = f"{root}{prefix}/share/metainfo/{APP}{program}.metainfo.xml"
                result = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                component = ElementTree.parse(metainfo).getroot()
                self.assertEqual(component.findtext("launchable"), f"{APP}{program}.desktop")
                self.assertEqual(component.find("releases/release").get("version"), ARGS.version)
                self.assertEqual(component.findtext("url[@type='homepage']"), ARGS.homepage)
                # The screenshot, at the Homepage (AppStream takes only web addresses), is the one
                # the package holds, of the size it says.
                image = component.find("screenshots/screenshot[@type='default']/image")
                self.assertEqual(image.text, f"{ARGS.homepage}screenshots/{program}.png")
                width, height, depth, colour = png_header(f"{root}{prefix}/share/tunnel/screenshots/{program}.png")
                self.assertEqual((depth, colour), (8, 2))  # 8-bit RGB
                self.assertEqual((image.get("width"), image.get("height")), (str(width), str(height)))

    def check_icons(self, root, prefix):
        for program in PROGRAMS:
            for size in ICON_SIZES:
                path = f"{root}{prefix}/share/icons/hicolor/{size}x{size}/apps/{program}.png"
                with open(path, "rb") as f:
                    head = f.read(33)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", path)
                width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
                self.assertEqual((width, height, depth, colour), (size, size, 8, 6), path)  # 8-bit RGBA

    def check_man_pages(self, root, prefix):
        pages = [f"{root}{prefix}/share/man/man1/{command}.1.gz" for command in ["tunnelcap"] + HACK_LIST] + \
                [f"{root}{prefix}/share/man/man6/{program}.6.gz" for program in PROGRAMS]
        for page in pages:
            with self.subTest(page=os.path.basename(page)):
                # As lintian renders them: any warning of groff's or man's is on standard error.
                result = run("man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page,
                             env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertGreater(len(result.stdout), 1000)
                # And as a reader sees them: `man -l`, without a warning, each section where readers
                # look for it, once.
                result = run("man", "--warnings", "-l", page, env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
                self.assertEqual(result.stderr, "")
                self.check_man_page_sections(os.path.basename(page).split(".")[0], result.stdout)

    def check_man_page_sections(self, tool, text):
        """The page's sections, in order, as `man` shows them; its options each a paragraph of their own,
        and (for tunnelcap) the named sizes a table."""
        lines = text.splitlines()
        headings = [line for line in lines if re.fullmatch(r"[A-Z][A-Z ]+", line)]
        others = [program for program in PROGRAMS if program != tool]
        if tool == "tunnelcap":
            self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES", "EXIT STATUS",
                                        "SEE ALSO", "AUTHOR"])
            self.assertRegex(text, r"\n +1080p +1920x1080 +an upload in full HD\n")
            self.assertRegex(text, r"\n +phone +1080x1920 +a phone held upright\n")
            for option in ["--start-frame K", "--frames N", "--animation FILE", "--size S", "--scale M"]:
                self.assertIn("\n       " + option + "\n", text, option)
            examples = text[text.index("\nEXAMPLES\n"):text.index("\nEXIT STATUS\n")]
            self.assertNotIn("--help", examples)
            self.assertEqual(text.count("Exit status"), 0)
            see_also = PROGRAMS
        elif tool == "tunnel-xscreensaver":
            # Written by hand: its commands, then what it reads and writes (XSCREENSAVER'S LIST, with
            # its apostrophe, is no heading to the pattern above).
            self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "FILES", "EXIT STATUS",
                                        "EXAMPLES", "SEE ALSO"])
            see_also = PROGRAMS
        else:
            self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "XSCREENSAVER",
                                        "EXIT STATUS", "SEE ALSO", "AUTHOR"])
            for option in ["--fullscreen", "--size WxH", "--scale fit|integer", "-root, --root"]:
                self.assertIn("\n       " + option + "\n", text, option)
            for key in ["Alt+Enter", "Ctrl+F5", "Ctrl+Shift+F5"]:
                self.assertIn("\n       " + key + "\n", text, key)
            # The description is the page's, without the help's one-line summary after it.
            description = text[text.index("\nDESCRIPTION\n"):text.index("\nOPTIONS\n")]
            self.assertNotIn("Flies through the tunnel", description)
            see_also = others + ["tunnelcap", "tunnel-xscreensaver"]
        see = " ".join(text[text.index("\nSEE ALSO\n"):].split()).replace("\u2010", "-").replace("\u2212", "-")
        for page in see_also:
            self.assertRegex(see, rf"\b{re.escape(page)}\(\d\)", f"{page} in {tool}'s SEE ALSO")

    def check_every_option_is_in_the_man_page_and_the_completion(self, root, prefix):
        for tool in TOOLS:
            section = "1" if tool == "tunnelcap" else "6"
            with self.subTest(tool=tool):
                options = help_options(f"{root}{prefix}/bin/{tool}")
                self.assertGreater(len(options), 5, options)
                page = run("man", "-l", f"{root}{prefix}/share/man/man{section}/{tool}.{section}.gz",
                           env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")).stdout
                page = page.replace("\u2010", "-").replace("\u2212", "-")
                offered = set(self.offers(root, prefix, tool, f"{tool} -").split())
                for option in options:
                    self.assertRegex(page, rf"(?<![\w-]){re.escape(option)}\b", f"{option} in {tool}'s man page")
                    self.assertIn(option, offered, f"{tool}'s completion")

    def check_the_hack_lists_man_page(self, root, prefix):
        # Written by hand: every option and command of its --help, and the files it changes.
        for command in HACK_LIST:
            usage = run(f"{root}{prefix}/bin/{command}", "--help", check=True).stdout
            page = run("man", "-l", f"{root}{prefix}/share/man/man1/{command}.1.gz",
                       env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")).stdout
            page = page.replace("\u2010", "-").replace("\u2212", "-")
            words = set(re.findall(r"^  (--?[a-z-]+|[a-z]+)  ", usage, re.M))
            self.assertEqual(words, {"add", "remove", "--help", "--version"})
            for word in words | {"~/.xscreensaver", "~/.xscreensaver.bak"}:
                self.assertIn(word, page)
            for section in ["SYNOPSIS", "DESCRIPTION", "COMMANDS", "FILES", "EXIT STATUS", "SEE ALSO"]:
                self.assertRegex(page, rf"(?m)^{section}$")

    def offers(self, root, prefix, tool, line, folder=None):
        """What bash offers at a tab after `line`, with the tool's completion loaded."""
        completions = f"{root}{prefix}/share/bash-completion/completions"
        script = (f"source {completions}/{tool}\n"
                  f"COMP_LINE='{line}'; read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                  "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                  f"_{tool}_complete\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
        result = run("bash", "-c", script, cwd=folder)
        self.assertEqual(result.stderr, "")
        return " ".join(sorted(result.stdout.split()))

    def check_completion_offers(self, root, prefix):
        folder = tempfile.mkdtemp(prefix="package-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in ["frames.raw", "film.mkv"]:
            open(os.path.join(folder, name), "w").close()
        cases = [
            ("tunnelcap", "tunnelcap ", " ".join(sorted(PROGRAMS))),
            ("tunnelcap", "tunnelcap glow", "glowtunnel"),
            ("tunnelcap", "tunnelcap glowtunnel --fr", "--frames"),
            ("tunnelcap", "tunnelcap glowtunnel --st", "--start --start-frame"),
            ("tunnelcap", "tunnelcap glowtunnel --size ", "1080p 1x 2x 3x 4k 4x phone square"),
            ("tunnelcap", "tunnelcap glowtunnel --size p", "phone"),
            ("tunnelcap", "tunnelcap glowtunnel --aspect ", "4:3 square"),
            ("tunnelcap", "tunnelcap glowtunnel --quality ", "high lossless"),
            ("tunnelcap", "tunnelcap glowtunnel --rate ", "20 25 33 50 60 native"),
            ("tunnelcap", "tunnelcap glowtunnel --scale f", "fill fit"),
            ("tunnelcap", "tunnelcap glowtunnel --animation f", "film.mkv frames.raw"),
            ("tunnelcap", "tunnelcap glowtunnel --raw fr", "frames.raw"),
            ("tunnelcap", "tunnelcap glowtunnel --video f", "film.mkv frames.raw"),
            ("tunnelcap", "tunnelcap glowtunnel --frames ", ""),
            ("glowtunnel", "glowtunnel --scale ", "fit integer"),
            ("glowtunnel", "glowtunnel --aspect s", "square"),
            ("glowtunnel", "glowtunnel -win", "-window-id"),
            ("glowtunnel", "glowtunnel --ro", "--root"),
        ]
        for tool, line, offers in cases:
            with self.subTest(line=line):
                self.assertEqual(self.offers(root, prefix, tool, line, folder), offers)

    def check_hacks(self, root, prefix):
        for program in PROGRAMS:
            with self.subTest(program=program):
                hack = f"{root}{prefix}/libexec/xscreensaver/{program}"
                self.assertEqual(os.path.realpath(hack), os.path.realpath(f"{root}{prefix}/bin/{program}"))
                config = ElementTree.parse(f"{root}{prefix}/share/xscreensaver/config/{program}.xml").getroot()
                self.assertEqual(config.get("name"), program)
                # Every argument the settings can give is one the program takes with its command.
                arguments = [config.find("command").get("arg")]
                arguments += [option.get("arg-set") for option in config.iter("option") if option.get("arg-set")]
                for argument in arguments:
                    result = run(hack, *argument.split(), "--version")
                    self.assertEqual((result.returncode, result.stderr), (0, ""), argument)


class StagedTest(unittest.TestCase, InstalledFiles):
    """What `cmake --install` put under DESTDIR: the files, and what they say."""

    def test_every_file_is_under_the_prefix(self):
        found = set()
        for folder, _, names in os.walk(STAGED):
            for name in names:
                found.add(os.path.join(folder, name)[len(STAGED):])
        self.assertEqual(sorted(found), sorted(expected_files(PREFIX)))

    def test_menu_entries_and_metadata_validate(self):
        self.check_menu_entries_and_metadata(STAGED, PREFIX)

    def test_icons_are_rgba_pngs_of_their_sizes(self):
        self.check_icons(STAGED, PREFIX)

    def test_man_pages_render_without_warnings(self):
        self.check_man_pages(STAGED, PREFIX)

    def test_the_hack_lists_man_page_has_its_commands_and_files(self):
        self.check_the_hack_lists_man_page(STAGED, PREFIX)

    def test_every_option_of_help_is_in_the_man_page_and_the_completion(self):
        self.check_every_option_is_in_the_man_page_and_the_completion(STAGED, PREFIX)

    def test_the_completions_offer_options_values_files_and_programs(self):
        self.check_completion_offers(STAGED, PREFIX)

    def test_the_hacks_are_the_programs_and_take_their_settings(self):
        self.check_hacks(STAGED, PREFIX)


class InstalledTest(unittest.TestCase, InstalledFiles):
    """The package installed with apt-get on this machine, used, and removed."""

    def test_it_installs_works_and_removes_cleanly(self):
        if os.geteuid() != 0:
            self.skipTest("installing the package needs root (the tests run as root in CI)")
        if run("dpkg-query", "--show", "--showformat=${Status}", "tunnel").stdout.endswith(" installed"):
            self.skipTest("the package tunnel is installed on this machine already: not replacing it")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        # As the README has root install it, in a shell without sudo, from where the package is
        # built; the yes to apt-get's question, if it asks one, from its configuration.
        folder = tempfile.mkdtemp(prefix="package-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.makedirs(os.path.join(folder, "build-release", "packages"))
        os.symlink(DEB, os.path.join(folder, "build-release", "packages", os.path.basename(DEB)))
        with open(os.path.join(folder, "apt.conf"), "w") as f:
            f.write('APT::Get::Assume-Yes "true";\n')
        line = next(line for line in readme_install_commands() if line.startswith("apt-get install"))
        result = run("sh", "-c", line, env=dict(env, PATH="/usr/sbin:/usr/bin:/sbin:/bin", APT_CONFIG=f"{folder}/apt.conf"),
                     cwd=folder, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        installed = run("dpkg-query", "--listfiles", "tunnel", check=True).stdout.split()
        try:
            for path in expected_files("/usr"):
                self.assertIn(path, installed)
                self.assertTrue(os.path.lexists(path), path)
            version = run("glowtunnel", "--version", env=dict(os.environ, PATH="/usr/bin"))
            self.assertEqual(version.returncode, 0, version.stderr)
            self.assertRegex(version.stdout, rf"^glowtunnel {re.escape(ARGS.version)} \(SDL \d+\.\d+\.\d+\)\n$")
            usage = run("tunnelcap", "--help", env=dict(os.environ, PATH="/usr/bin"))
            self.assertEqual((usage.returncode, usage.stderr), (0, ""))
            self.assertTrue(usage.stdout.startswith("usage: tunnelcap PROGRAM [options]\n"))
            self.assertEqual(run("man", "-w", "tunnelcap").stdout.strip(), "/usr/share/man/man1/tunnelcap.1.gz")
            self.assertEqual(run("man", "-w", "6", "glowtunnel").stdout.strip(), "/usr/share/man/man6/glowtunnel.6.gz")
            self.check_menu_entries_and_metadata("", "/usr")
            self.check_man_pages("", "/usr")
            self.check_hacks("", "/usr")
            self.assertEqual(run("man", "-w", "tunnel-xscreensaver").stdout.strip(),
                             "/usr/share/man/man1/tunnel-xscreensaver.1.gz")
            listed = run("tunnel-xscreensaver", "--version", env=dict(os.environ, PATH="/usr/bin"))
            self.assertEqual((listed.returncode, listed.stdout), (0, f"tunnel-xscreensaver {ARGS.version}\n"))
        finally:
            result = run("apt-get", "remove", "--purge", "-y", "tunnel", env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotEqual(run("dpkg-query", "--status", "tunnel").returncode, 0, "the package is still known")
        left = [path for path in installed if os.path.lexists(path) and not os.path.isdir(path)]
        self.assertEqual(left, [])
        # Its own folder went with it.
        self.assertFalse(os.path.exists("/usr/share/doc/tunnel"))


if __name__ == "__main__":
    unittest.main()
