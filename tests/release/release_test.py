#!/usr/bin/env python3
"""Every download that scripts/release.sh makes, checked as a user would meet it.

    release_test.py --source TREE --work DIR --version V --programs a,b --dos-names A,B \\
        [--git git] [--dosbox dosbox] [--node node] CASE

The cases (tests/release/CMakeLists.txt runs them in this order, the two runs side by side):
  commit       the commit of the release: the tree's HEAD with the changes to its files (as
               `git stash create` makes one, with HEAD's time, so that it is the same commit
               however often it is made), written to DIR/commit.txt
  run-first    a checkout of that commit at DIR/first/tunnel, and scripts/release.sh in it
  run-second   the same at DIR/second/a/longer/path/tunnel: another path, another length,
               under another umask (077), time zone and locale
  same-bytes   both dist/ folders hold the same files, byte for byte (and where two differ, the
               archive members that do, and in what)
  contents     the files of dist/ and of each archive: the Windows zip, the DOS zip (8.3 names,
               a README.TXT in plain ASCII with CRLF), the web zip (the page's folder as tunnel/
               and README.txt), the .deb (what `cmake --install` puts under the prefix), the source
               archive (the commit's files) and SHA256SUMS (`sha256sum -c`); every entry's time
               the commit's
  dos          the DOS zip unpacked, and each .COM from it run in DOSBox (tests/dos/dosbox_check.py
               exit-codes, with the test build of the commit's DOS preset)
  web          the web zip unpacked and served, its page and embed loaded in headless Chromium
               (web_zip.test.mjs)
  source       the source archive unpacked, built with the README's commands into a .deb, which
               holds the same files as the release's, the programs the same but for their build ids
"""

import argparse
import concurrent.futures
import gzip
import hashlib
import io
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--source", required=True, type=pathlib.Path)
parser.add_argument("--work", required=True, type=pathlib.Path)
parser.add_argument("--version", required=True)
parser.add_argument("--programs", required=True)
parser.add_argument("--dos-names", required=True)
parser.add_argument("--git", default="git")
parser.add_argument("--dosbox", default="dosbox")
parser.add_argument("--node", default="node")
parser.add_argument("case")
ARGS = parser.parse_args()

PROGRAMS = ARGS.programs.split(",")
DOS_NAMES = ARGS.dos_names.split(",")
VERSION = ARGS.version
WORK = ARGS.work.resolve()
SOURCE = ARGS.source.resolve()
CHECKOUTS = {"first": WORK / "first" / "tunnel", "second": WORK / "second" / "a" / "longer" / "path" / "tunnel"}
# What else differs between the two runs: the umask (of the checkout and the release alike), the
# time zone and the locale.
SETTINGS = {"first": (0o022, {"TZ": "UTC", "LC_ALL": "C.UTF-8"}),
            "second": (0o077, {"TZ": "Pacific/Kiritimati", "LC_ALL": "C"})}
FIRST = CHECKOUTS["first"]
COMMIT_FILE = WORK / "commit.txt"

WINDOWS_ZIP = f"tunnel-{VERSION}-windows-x64.zip"
INSTALLER = f"tunnel-{VERSION}-windows-x64-setup.exe"
DEB = f"tunnel_{VERSION}_amd64.deb"
DOS_ZIP = f"tunnel-{VERSION}-dos.zip"
WEB_ZIP = f"tunnel-{VERSION}-web.zip"
SOURCE_ARCHIVE = f"tunnel-{VERSION}.tar.gz"
SUMS = "SHA256SUMS"


class Failed(Exception):
    pass


def run(command, **options):
    """Runs a command; its output, or Failed with the command and its output."""
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, **options)
    if result.returncode != 0:
        raise Failed(f"{' '.join(str(part) for part in command)}: exit code {result.returncode}\n"
                     f"{result.stdout[-4000:]}{result.stderr[-4000:]}")
    return result.stdout


def git(*args, cwd=SOURCE, env=None):
    return run([ARGS.git, "-C", cwd, *args], env=env).strip()


def commit():
    """The release's commit and its time, as the commit case wrote them."""
    sha, stamp = COMMIT_FILE.read_text().split()
    return sha, int(stamp)


def dist(name="first"):
    return CHECKOUTS[name] / "dist"


# commit
def make_commit():
    head_time = git("log", "-1", "--format=%ct", "HEAD")
    identity = {"GIT_AUTHOR_NAME": "tunnel tests", "GIT_AUTHOR_EMAIL": "tests@tunnelauthors.net",
                "GIT_COMMITTER_NAME": "tunnel tests", "GIT_COMMITTER_EMAIL": "tests@tunnelauthors.net",
                "GIT_AUTHOR_DATE": f"@{head_time} +0000", "GIT_COMMITTER_DATE": f"@{head_time} +0000"}
    sha = git("stash", "create", env=dict(os.environ, **identity)) or git("rev-parse", "HEAD")
    stamp = git("log", "-1", "--format=%ct", sha)
    WORK.mkdir(parents=True, exist_ok=True)
    COMMIT_FILE.write_text(f"{sha} {stamp}\n")
    changed = "with the changes to the tree's files" if sha != git("rev-parse", "HEAD") else "HEAD as it is"
    return f"commit {sha} ({changed}), time {stamp}"


# run-first, run-second
def make_release(name):
    sha, _ = commit()
    checkout = CHECKOUTS[name]
    umask, settings = SETTINGS[name]
    env = dict(os.environ, **settings)
    shutil.rmtree(checkout, ignore_errors=True)
    checkout.parent.mkdir(parents=True, exist_ok=True)
    os.umask(umask)
    # --shared: the checkout borrows the tree's objects, the commit of `git stash create` among them.
    run([ARGS.git, "clone", "-q", "--shared", "--no-checkout", SOURCE, checkout], env=env)
    git("checkout", "-q", "--detach", sha, cwd=checkout, env=env)
    log = checkout.parent / f"release-{name}.log"
    start = time.monotonic()
    with open(log, "w") as output:
        code = subprocess.run(["scripts/release.sh"], cwd=checkout, stdout=output, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, env=env).returncode
    seconds = time.monotonic() - start
    if code != 0:
        raise Failed(f"scripts/release.sh in {checkout}: exit code {code} after {seconds:.0f} s\n"
                     + log.read_text()[-6000:])
    sizes = ", ".join(f"{path.name} {path.stat().st_size}" for path in sorted((checkout / "dist").iterdir()))
    return f"scripts/release.sh in {checkout} in {seconds:.0f} s: {sizes}"


# same-bytes
def zip_members(data):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return [(info.filename, info.date_time, info.external_attr, info.extra, archive.read(info))
                for info in archive.infolist()]


def tar_members(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return [(member.name, member.mtime, member.mode, member.uid, member.gid, member.uname, member.gname,
                 archive.extractfile(member).read() if member.isfile() else member.linkname)
                for member in archive.getmembers()]


def ar_members(data):
    """The members of an ar archive (a .deb) as (header, bytes)."""
    members, offset = [], 8
    while offset < len(data):
        header = data[offset:offset + 60]
        size = int(header[48:58])
        members.append((header, data[offset + 60:offset + 60 + size]))
        offset += 60 + size + size % 2
    return members


FIELDS = ("name", "time", "attributes", "extra fields", "bytes")
TAR_FIELDS = ("name", "time", "mode", "uid", "gid", "owner", "group", "bytes")


def differences(name, a, b, most=4):
    """Where two files of the same name differ, member by member as far as their kind tells."""
    try:
        if name.endswith(".zip"):
            pairs, fields = list(zip(zip_members(a), zip_members(b))), FIELDS
        elif name.endswith(".tar.gz"):
            if a[:10] != b[:10]:
                return [f"the gzip headers ({a[:10].hex()}, {b[:10].hex()})"]
            pairs, fields = list(zip(tar_members(gzip.decompress(a)), tar_members(gzip.decompress(b)))), TAR_FIELDS
        elif name.endswith(".deb"):
            found = []
            for (header_a, body_a), (header_b, body_b) in zip(ar_members(a), ar_members(b)):
                member = header_a[:16].decode().strip()
                if header_a[:48] + header_a[58:] != header_b[:48] + header_b[58:]:
                    found.append(f"{member}'s ar header ({header_a[16:58].decode().split()}, "
                                 f"{header_b[16:58].decode().split()})")
                if body_a != body_b:
                    found += [f"{member}: {inner}" for inner in differences(member, body_a, body_b, most)] or [member]
            return found
        else:
            return []
    except (zipfile.BadZipFile, tarfile.TarError, ValueError, OSError, EOFError) as error:
        return [f"cannot be read: {error}"]
    found = [f"{x[0]} ({', '.join(fields[i] for i, (p, q) in enumerate(zip(x, y)) if p != q)})"
             for x, y in pairs if x != y]
    return found[:most] + ([f"{len(found) - most} more"] if len(found) > most else [])


def check_same_bytes():
    first, second = dist("first"), dist("second")
    names = sorted(os.listdir(first))
    if names != sorted(os.listdir(second)):
        raise Failed(f"the two dist/ folders hold different files: {names} and {sorted(os.listdir(second))}")
    differing = []
    for name in names:
        a, b = (first / name).read_bytes(), (second / name).read_bytes()
        if a != b:
            where = differences(name, a, b)
            differing.append(f"{name}{': ' + ', '.join(where) if where else ''}")
    if differing:
        raise Failed("the two runs differ (`diffoscope A B` shows how), in " + "; ".join(differing)
                     + f"\n  A: {first}\n  B: {second}")
    return f"{len(names)} files, the same bytes from {CHECKOUTS['first']} and {CHECKOUTS['second']}"


# contents
def expect_equal(actual, wanted, what):
    if actual != wanted:
        missing, extra = sorted(set(wanted) - set(actual)), sorted(set(actual) - set(wanted))
        raise Failed(f"{what}: {actual}, expected {wanted} (missing {missing}, not expected {extra})")


def check_zip_entries(path, stamp):
    """The names of a zip's entries, after checking that they are sorted and carry the commit's time
    and the same attributes."""
    wanted_time = time.gmtime(stamp - stamp % 2)[:6]
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        if archive.testzip() is not None:
            raise Failed(f"{path.name}: {archive.testzip()} is damaged")
    names = [info.filename for info in infos]
    if names != sorted(names, key=str.encode):
        raise Failed(f"{path.name}: the entries are not in the order of their names: {names}")
    for info in infos:
        if info.date_time != wanted_time or info.external_attr != 0o100644 << 16 or info.extra:
            raise Failed(f"{path.name}: {info.filename} has the time {info.date_time} (the commit's: {wanted_time}), "
                         f"attributes {info.external_attr:o} and extra fields {info.extra!r}")
    return names


def crlf_text(data, what, ascii_only=False, width=None):
    """The lines of a text that must end each in CRLF."""
    if not data.endswith(b"\r\n") or data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
        raise Failed(f"{what}: not every line ends in CRLF")
    if ascii_only and any(byte > 126 or (byte < 32 and byte not in b"\r\n") for byte in data):
        raise Failed(f"{what}: not plain ASCII")
    lines = data.decode().split("\r\n")[:-1]
    if width and any(len(line) > width for line in lines):
        raise Failed(f"{what}: a line longer than {width} columns: {max(lines, key=len)!r}")
    return lines


def check_windows_zip(path, stamp):
    names = check_zip_entries(path, stamp)
    wanted = sorted([f"{p}.exe" for p in PROGRAMS] + [f"{p}.scr" for p in PROGRAMS] + ["LICENSE.txt", "README.txt"],
                    key=str.encode)
    expect_equal(names, wanted, path.name)
    with zipfile.ZipFile(path) as archive:
        for program in PROGRAMS:
            if archive.read(f"{program}.exe") != archive.read(f"{program}.scr"):
                raise Failed(f"{path.name}: {program}.scr is not the same program as {program}.exe")
            if archive.read(f"{program}.exe")[:2] != b"MZ":
                raise Failed(f"{path.name}: {program}.exe is not a Windows program")
        readme = crlf_text(archive.read("README.txt"), f"{path.name}: README.txt")
        licence = crlf_text(archive.read("LICENSE.txt"), f"{path.name}: LICENSE.txt")
    if licence != (SOURCE / "LICENSE").read_text().splitlines():
        raise Failed(f"{path.name}: LICENSE.txt is not the tree's LICENSE")
    if not all(any(f"{program}.exe" in line for line in readme) for program in PROGRAMS):
        raise Failed(f"{path.name}: README.txt does not name every program")


def check_dos_zip(path, stamp):
    names = check_zip_entries(path, stamp)
    expect_equal(names, sorted([f"{name}.COM" for name in DOS_NAMES] + ["README.TXT"]), path.name)
    with zipfile.ZipFile(path) as archive:
        readme = crlf_text(archive.read("README.TXT"), f"{path.name}: README.TXT", ascii_only=True, width=79)
    # Each program on a line of the table of the PC it needs.
    for name in DOS_NAMES:
        if not any(f"{name}.COM" in line and "MHz" in line for line in readme):
            raise Failed(f"{path.name}: README.TXT does not say which processor {name}.COM needs")


def check_web_zip(path, stamp):
    names = check_zip_entries(path, stamp)
    page = FIRST / "build-dist" / "web" / "page"
    wanted = sorted(["README.txt"] + [f"tunnel/{name}" for name in os.listdir(page)], key=str.encode)
    expect_equal(names, wanted, f"{path.name} (the page's folder as the release's web build left it, and README.txt)")
    for needed in ("index.html", "embed.html", "sw.js", "tunnel.js", "tunnel.wasm", "manifest.webmanifest"):
        if f"tunnel/{needed}" not in names:
            raise Failed(f"{path.name}: no tunnel/{needed}")
    with zipfile.ZipFile(path) as archive:
        readme = "\n".join(crlf_text(archive.read("README.txt"), f"{path.name}: README.txt"))
        for name in names:
            if name.startswith("tunnel/") and archive.read(name) != (page / name[len("tunnel/"):]).read_bytes():
                raise Failed(f"{path.name}: {name} is not the web build's")
    for word in ("HTTPS", "localhost"):
        if word not in readme:
            raise Failed(f"{path.name}: README.txt says nothing of {word}")


def check_deb(path, stamp):
    fields = {field: run(["dpkg-deb", "-f", path, field]).strip() for field in ("Package", "Version", "Architecture")}
    expect_equal(fields, {"Package": "tunnel", "Version": VERSION, "Architecture": "amd64"}, f"{path.name}'s fields")
    # The package's files are what `cmake --install` of the release's build puts under the prefix.
    with tempfile.TemporaryDirectory() as staged:
        run(["cmake", "--install", FIRST / "build-dist" / "release"], env=dict(os.environ, DESTDIR=staged))
        installed = sorted("./" + str(p.relative_to(staged)) for p in pathlib.Path(staged).rglob("*")
                           if p.is_symlink() or not p.is_dir())
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], capture_output=True, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        members = archive.getmembers()
    packaged = sorted(member.name for member in members if not member.isdir())
    expect_equal(packaged, installed, f"{path.name}'s files (against `cmake --install` with DESTDIR)")
    late = [member.name for member in members if member.mtime != stamp]
    if late:
        raise Failed(f"{path.name}: {len(late)} files without the commit's time {stamp}, the first {late[0]}")


def check_source_archive(path, stamp):
    sha, _ = commit()
    data = path.read_bytes()
    # gzip's header: no file name (flag 8) and no time, so that it holds nothing of the run.
    if data[:3] != b"\x1f\x8b\x08" or data[3] & 0x08 or data[4:8] != b"\0\0\0\0":
        raise Failed(f"{path.name}: the gzip header holds a name or a time: {data[:10].hex()}")
    prefix = f"tunnel-{VERSION}/"
    with tarfile.open(path) as archive:
        members = archive.getmembers()
    files = sorted(member.name for member in members if not member.isdir())
    wanted = sorted(prefix + name for name in git("ls-tree", "-r", "--name-only", sha).splitlines())
    expect_equal(files, wanted, f"{path.name} (against the commit's files)")
    if any(member.mtime != stamp for member in members):
        raise Failed(f"{path.name}: an entry without the commit's time")


def check_sums(folder):
    lines = (folder / SUMS).read_text().splitlines()
    listed = [line.split("  ", 1)[1] for line in lines]
    expect_equal(listed, sorted(name for name in os.listdir(folder) if name != SUMS), SUMS)
    for line in lines:
        digest, name = line.split("  ", 1)
        if hashlib.sha256((folder / name).read_bytes()).hexdigest() != digest:
            raise Failed(f"{SUMS}: the digest of {name} is wrong")
    run(["sha256sum", "--check", "--strict", SUMS], cwd=folder)


def archive_members(name, data):
    """A file and, where it is an archive (zip, tar, .deb, gzip), every member within, as (name, bytes)."""
    yield name, data
    inner = []
    try:
        if name.endswith(".zip"):
            inner = [(member, content) for member, _, _, _, content in zip_members(data)]
        elif name.endswith(".deb"):
            inner = [(header[:16].decode().strip(), body) for header, body in ar_members(data)]
        elif name.endswith((".tar", ".tar.gz", ".tar.xz")):
            inner = [(member[0], member[-1]) for member in tar_members(data) if isinstance(member[-1], bytes)]
        elif name.endswith(".gz"):
            inner = [(pathlib.PurePosixPath(name).name[:-3], gzip.decompress(data))]
    except (zipfile.BadZipFile, tarfile.TarError, OSError, EOFError) as error:
        raise Failed(f"{name} cannot be read: {error}") from None
    for member, content in inner:
        yield from archive_members(f"{name}/{member}", content)


def check_no_build_paths(folder, checkout):
    """No file of dist/, nor any member of its archives, holds the path of the checkout it was built in."""
    path = str(checkout).encode()
    for name in sorted(os.listdir(folder)):
        for member, content in archive_members(name, (folder / name).read_bytes()):
            if path in content:
                raise Failed(f"{member} holds the build's path {checkout}")


def check_exe_times(path, stamp):
    """Each .exe's link time (its PE header's TimeDateStamp) is the commit's or none (0), never the
    build's."""
    with zipfile.ZipFile(path) as archive:
        for program in PROGRAMS:
            data = archive.read(f"{program}.exe")
            header = struct.unpack_from("<I", data, 0x3C)[0]
            linked = struct.unpack_from("<I", data, header + 8)[0]
            if data[header:header + 4] != b"PE\0\0" or linked not in (0, stamp):
                raise Failed(f"{path.name}: {program}.exe says it was linked at {linked}, "
                             f"neither the commit's time {stamp} nor none")


def check_readme_names(folder):
    """Every download the README names by its file name is one of dist/, of this version."""
    named = set(re.findall(r"tunnel[-_][0-9][A-Za-z0-9._-]*?\.(?:zip|exe|deb|tar\.gz)", (SOURCE / "README.md").read_text()))
    unknown = sorted(named - set(os.listdir(folder)))
    if unknown:
        raise Failed(f"README.md names {unknown}, which dist/ does not hold")


def check_contents():
    folder = dist()
    _, stamp = commit()
    wanted = sorted([WINDOWS_ZIP, INSTALLER, DEB, DOS_ZIP, WEB_ZIP, SOURCE_ARCHIVE, SUMS])
    expect_equal(sorted(os.listdir(folder)), wanted, "dist/")
    check_windows_zip(folder / WINDOWS_ZIP, stamp)
    check_exe_times(folder / WINDOWS_ZIP, stamp)
    check_dos_zip(folder / DOS_ZIP, stamp)
    check_web_zip(folder / WEB_ZIP, stamp)
    check_deb(folder / DEB, stamp)
    check_source_archive(folder / SOURCE_ARCHIVE, stamp)
    check_sums(folder)
    check_no_build_paths(folder, FIRST)
    check_readme_names(folder)
    return f"{len(wanted)} files in dist/, each archive's files as they should be"


# dos
def unpack_zip(path, into):
    shutil.rmtree(into, ignore_errors=True)
    with zipfile.ZipFile(path) as archive:
        archive.extractall(into)
    return into


def check_dos():
    unpacked = unpack_zip(dist() / DOS_ZIP, WORK / "dos" / "unpacked")
    # The test builds of the commit's DOS programs, which the exit-codes check runs them with.
    build = WORK / "dos" / "build"
    shutil.rmtree(build, ignore_errors=True)
    run(["cmake", "-S", FIRST, "--preset", "dos", "-B", build])
    run(["cmake", "--build", build, "--target", *[f"{program}-check" for program in PROGRAMS]])

    def check(pair):
        program, name = pair
        check_name = name[:-3] + "CHK"
        return run([sys.executable, SOURCE / "tests" / "dos" / "dosbox_check.py", "exit-codes", "--dosbox", ARGS.dosbox,
                    "--program", program, "--shipped", unpacked / f"{name}.COM",
                    "--check", build / "bin" / f"{check_name}.COM", "--reference", SOURCE / "tests" / "data" / "conformance",
                    "--work", WORK / "dos" / "work" / program]).strip()

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(PROGRAMS)) as pool:
        return "\n".join(pool.map(check, zip(PROGRAMS, DOS_NAMES)))


# web
def check_web():
    unpacked = unpack_zip(dist() / WEB_ZIP, WORK / "web" / "unpacked")
    env = dict(os.environ, TUNNEL_WEB_ZIP_DIR=str(unpacked),
               TUNNEL_PAGE_DIR=str(FIRST / "build-dist" / "web" / "page"))
    return run([ARGS.node, "--test", pathlib.Path(__file__).with_name("web_zip.test.mjs")], env=env).strip()


# source
def elf_without_build_id(path):
    with tempfile.NamedTemporaryFile() as copy:
        run(["objcopy", "--remove-section=.note.gnu.build-id", path, copy.name])
        return pathlib.Path(copy.name).read_bytes()


def check_source():
    sha, stamp = commit()
    unpacked = WORK / "source"
    shutil.rmtree(unpacked, ignore_errors=True)
    with tarfile.open(dist() / SOURCE_ARCHIVE) as archive:
        archive.extractall(unpacked, filter="data")
    tree = unpacked / f"tunnel-{VERSION}"
    # The README's commands, as a user runs them in the unpacked folder.
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(stamp))
    start = time.monotonic()
    for command in (["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "release"],
                    ["cpack", "--preset", "release"]):
        run(command, cwd=tree, env=env)
    seconds = time.monotonic() - start
    built = tree / "build-release" / "packages" / DEB
    trees = {}
    for name, deb in (("release", dist() / DEB), ("source", built)):
        trees[name] = unpacked / f"deb-{name}"
        run(["dpkg-deb", "-x", deb, trees[name]])
    listing = {name: sorted(str(p.relative_to(root)) for p in root.rglob("*")) for name, root in trees.items()}
    expect_equal(listing["source"], listing["release"], "the files of the .deb built from the source archive")
    differing = []
    for name in listing["release"]:
        a, b = trees["release"] / name, trees["source"] / name
        if a.is_symlink() or a.is_dir():
            continue
        if a.read_bytes() != b.read_bytes():
            if a.read_bytes()[:4] == b"\x7fELF" and elf_without_build_id(a) == elf_without_build_id(b):
                continue
            differing.append(name)
    if differing:
        raise Failed(f"the .deb built from the source archive differs from the release's in {differing}")
    return (f"{SOURCE_ARCHIVE} unpacked and built with the README's commands in {seconds:.0f} s: "
            f"a .deb of the same {len(listing['release'])} files, the programs the same but for their build ids")


CASES = {
    "commit": make_commit,
    "run-first": lambda: make_release("first"),
    "run-second": lambda: make_release("second"),
    "same-bytes": check_same_bytes,
    "contents": check_contents,
    "dos": check_dos,
    "web": check_web,
    "source": check_source,
}


# The cases that build: at a lower priority, so that beside them in scripts/test.sh the other lanes,
# whose tests time windows, signals and frames, keep the machine first.
BUILDING = {"run-first", "run-second", "source"}


def main():
    if ARGS.case not in CASES:
        parser.error(f"no case {ARGS.case!r}: one of {', '.join(CASES)}")
    if ARGS.case in BUILDING:
        os.nice(10)
    try:
        print(f"{ARGS.case}: {CASES[ARGS.case]()}")
    except Failed as failure:
        print(f"{ARGS.case}: FAILED: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
