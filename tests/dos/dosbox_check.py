#!/usr/bin/env python3
"""Runs a DOS program and its test build in DOSBox, headless, and checks what they leave behind.

    dosbox_check.py CHECK --program glowtunnel --shipped GLOWTUN.COM --check GLOWCHK.COM \\
        --reference tests/data/conformance --work DIR [--dosbox dosbox]

The checks (run by ctest):
  frames      frames 1..600 without the retrace wait: the CRC-32 of every frame's screen page
              equals the reference list, the screen pages written for frames 1, 2, 33, 200 and
              600 have the reference CRCs, the palette read back from the DAC is the reference
              palette, and the FPU rounds to double precision, to nearest (skipped, exit code 77,
              for a program without reference frames)
  keyboard    two keystrokes stored before the main program starts: one frame is shown in mode
              13h, mode 03h is set at the end, exactly one keystroke is left, exit code 0
  retrace     with the real retrace wait, 140 frames take 2.0 s of BIOS ticks, within 5 %, and
              so do 140 waits for the retrace straight after each other (a wait that starts
              during a retrace waits for the next one)
  exit-codes  the shipped program: exit code 0 after a keystroke, with one of two keystrokes
              left; exit code 203 and its one-line message when the memory for the off-screen
              page is lacking
  size        the shipped program's .COM is at most 16 KB (DOSBox is not run)

And the measurements (by hand, see docs/dos.md):
  pace        frames shown in --seconds of BIOS ticks at --cycles (fixed DOSBox cycles)
  min-cycles  the fewest fixed cycles, to --step, at which the program still shows a frame at
              every refresh over --seconds

A frame that differs from the reference is written as a PNG to the work folder, beside the first
pixel that differs from the reference PNG.
"""

import argparse
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from product_constants import REFRESH_RATE  # noqa: E402

REFRESH_HZ = float(REFRESH_RATE)  # mode 13h: 70.086 refreshes a second
TICK_HZ = 1_193_182 / 65536  # the BIOS timer: 18.2065 ticks a second
CHECKED_FRAMES = 600
DUMPED_FRAMES = (1, 2, 33, 200, 600)
RETRACE_FRAMES = 140
# Well above what any program needs to draw a frame within a refresh (see min-cycles).
RETRACE_CYCLES = 150_000
# What the test build leaves free for the shipped program in the out-of-memory run: room for its
# 64 KB segment and half a page more, not a whole one.
LOW_MEMORY_PARAGRAPHS = 0x1000 + 2000
OUT_OF_MEMORY_LINE = "{program}: not enough memory for the off-screen page"
# The most a shipped .COM may weigh.
MAX_COM_BYTES = 16 * 1024


class CheckFailed(Exception):
    pass


class CheckSkipped(Exception):
    """The check cannot be made for this program (ctest counts exit code SKIPPED as skipped)."""


SKIPPED = 77

def dosbox_conf(drive, commands, cycles):
    return "\n".join([
        "[sdl]", "output=surface",
        "[render]", "frameskip=0",
        # The interpreting core, as a 386: an instruction newer than the 386's is an illegal opcode.
        "[cpu]", "core=normal", "cputype=386", f"cycles={cycles}",
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false",
        "[midi]", "mpu401=none", "mididevice=none",
        # Conventional memory only: the off-screen page comes from below 640 KB or not at all.
        "[dos]", "xms=false", "ems=false", "umb=false",
        "[autoexec]", f'mount c "{drive}"', "c:", *commands, "exit", ""])


def run_dosbox(args, name, commands, cycles="max", timeout=60, files=()):
    """Runs the commands in a fresh folder mounted as C:; returns the folder."""
    run = pathlib.Path(args.work) / name
    shutil.rmtree(run, ignore_errors=True)
    drive = run / "drive"
    drive.mkdir(parents=True)
    for path in (args.shipped, args.test_build, *files):
        shutil.copy(path, drive / pathlib.Path(path).name.upper())
    conf = run / "dosbox.conf"
    conf.write_text(dosbox_conf(drive.resolve(), commands, cycles))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(run.resolve()))
    with open(run / "dosbox.log", "w") as log:
        try:
            subprocess.run([args.dosbox, "-conf", str(conf)], env=env, stdout=log, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"DOSBox still running after {timeout} s (see {run / 'dosbox.log'})") from None
    return drive


def com_name(path):
    return pathlib.Path(path).name.upper()


def read_result(drive, name="RESULT.TXT"):
    path = drive / name
    if not path.exists():
        raise CheckFailed(f"the test build wrote no {name}")
    result = {}
    for line in path.read_text().splitlines():
        key, _, value = line.strip().partition(" ")
        if key:
            result[key] = value
    return result


def expect(result, key, wanted):
    actual = result.get(key)
    if actual != str(wanted):
        raise CheckFailed(f"{key}: {actual!r}, expected {str(wanted)!r}")


# PNG, indexed 8-bit: enough to write frames and read the reference ones.
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, pixels, palette):
    rows = b"".join(b"\0" + pixels[y * 320:(y + 1) * 320] for y in range(200))
    widened = bytes((c << 2) | (c >> 4) for c in palette)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 320, 200, 8, 3, 0, 0, 0)) +
                     png_chunk(b"PLTE", widened) + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def read_png_indices(path):
    data = path.read_bytes()[8:]
    idat, width, height = b"", 0, 0
    while data:
        length, kind = struct.unpack(">I4s", data[:8])
        body = data[8:8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        data = data[12 + length:]
    raw, pixels, previous = zlib.decompress(idat), bytearray(), bytearray(width)
    for y in range(height):
        kind, row = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            left = row[x - 1] if x else 0
            up, corner = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        pixels += row
        previous = row
    return bytes(pixels)


def reference_crcs(args):
    lines = (pathlib.Path(args.reference) / f"crc-{args.program}.txt").read_text().splitlines()
    return [line.split()[1] for line in lines]


def check_frames(args):
    if not (pathlib.Path(args.reference) / f"crc-{args.program}.txt").exists():
        raise CheckSkipped(f"no reference frames of {args.program}")
    dumps = " ".join(str(frame) for frame in DUMPED_FRAMES)
    drive = run_dosbox(args, "frames", [f"{com_name(args.test_build)} F {CHECKED_FRAMES} {dumps}"], timeout=300)
    result = read_result(drive)
    expect(result, "exit", 0)
    expect(result, "frames", CHECKED_FRAMES)
    # Exceptions masked, precision control at double (53 bits), rounding to nearest even: what the
    # x87 store of RoundToInt32 (core/arith.h) needs to round as every other platform does.
    expect(result, "fpu-control", "0000027f")

    reference = pathlib.Path(args.reference)
    palette = (drive / "PALETTE.BIN").read_bytes()
    if palette != (reference / f"palette-{args.program}.bin").read_bytes():
        raise CheckFailed("the palette read back from the DAC differs from the reference palette")

    expected = reference_crcs(args)
    failures = []
    for frame in DUMPED_FRAMES:
        pixels = (drive / f"FRAME{frame:03}.BIN").read_bytes()
        if len(pixels) != 64000:
            failures.append(f"frame {frame}: {len(pixels)} bytes written")
        elif f"{zlib.crc32(pixels):08x}" != expected[frame - 1]:
            png = pathlib.Path(args.work) / f"dos-{args.program}-frame{frame:04}.png"
            write_png(png, pixels, palette)
            wanted = read_png_indices(reference / f"{args.program}-frame{frame:04}.png")
            first = next(i for i in range(64000) if pixels[i] != wanted[i])
            failures.append(f"frame {frame} differs from the reference, first at pixel ({first % 320}, "
                            f"{first // 320}): {pixels[first]} instead of {wanted[first]}; written to {png}")

    actual = [line.split() for line in (drive / "CRCS.TXT").read_text().splitlines()]
    if [int(frame) for frame, _ in actual] != list(range(1, CHECKED_FRAMES + 1)):
        failures.append("CRCS.TXT does not list frames 1 to %d" % CHECKED_FRAMES)
    else:
        wrong = [i + 1 for i, (_, crc) in enumerate(actual) if crc != expected[i]]
        if wrong:
            failures.append(f"{len(wrong)} of {CHECKED_FRAMES} frames differ from the reference, "
                            f"the first is frame {wrong[0]}")
    if failures:
        raise CheckFailed("; ".join(failures))
    return f"{CHECKED_FRAMES} frames and the palette as the reference, the FPU at double precision"


def check_keyboard(args):
    drive = run_dosbox(args, "keyboard", [f"{com_name(args.test_build)} K"])
    result = read_result(drive)
    expect(result, "exit", 0)
    expect(result, "frames", 1)
    expect(result, "mode-shown", "00000013")
    expect(result, "mode-after", "00000003")
    expect(result, "keys-left", 1)
    return "one frame in mode 13h, back to mode 03h, one of two keystrokes consumed"


def check_retrace(args):
    drive = run_dosbox(args, "retrace", [f"{com_name(args.test_build)} R {RETRACE_FRAMES}", "copy RESULT.TXT FRAMES.TXT",
                                         f"{com_name(args.test_build)} W {RETRACE_FRAMES}"],
                       cycles=f"fixed {RETRACE_CYCLES}")
    wanted = RETRACE_FRAMES / REFRESH_HZ * TICK_HZ
    report = []
    for name, what, count in (("FRAMES.TXT", "frames", RETRACE_FRAMES + 1), ("RESULT.TXT", "waits", RETRACE_FRAMES)):
        result = read_result(drive, name)
        expect(result, "exit", 0)
        expect(result, "frames", count)
        ticks = int(result["ticks"])
        if abs(ticks - wanted) > 0.05 * wanted:
            raise CheckFailed(f"{RETRACE_FRAMES} {what} took {ticks} ticks ({ticks / TICK_HZ:.3f} s), "
                              f"expected {wanted:.1f} ({RETRACE_FRAMES / REFRESH_HZ:.3f} s) within 5 %")
        report.append(f"{RETRACE_FRAMES} {what} in {ticks} ticks ({ticks / TICK_HZ:.3f} s)")
    return ", ".join(report)


def exit_code_batch(path):
    """EXITCODE.BAT FILE writes "exit N" for the last program's exit code N to FILE."""
    lines = ["@echo off"] + [f"if errorlevel {n} if not errorlevel {n + 1} echo exit {n} >>%1" for n in range(256)]
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode())


def check_exit_codes(args):
    shipped, check = com_name(args.shipped), com_name(args.test_build)
    batch = pathlib.Path(args.work) / "EXITCODE.BAT"
    pathlib.Path(args.work).mkdir(parents=True, exist_ok=True)
    exit_code_batch(batch)
    drive = run_dosbox(args, "exit-codes", [
        f"{check} S", shipped, "call EXITCODE.BAT KEYED.TXT", f"{check} C",
        f"{check} T {LOW_MEMORY_PARAGRAPHS}", f"{shipped} > MESSAGE.TXT", "call EXITCODE.BAT LOWMEM.TXT",
    ], files=[batch])
    expect(read_result(drive, "KEYED.TXT"), "exit", 0)
    after = read_result(drive)
    expect(after, "mode-after", "00000003")
    expect(after, "keys-left", 1)
    expect(read_result(drive, "LOWMEM.TXT"), "exit", 203)
    message = (drive / "MESSAGE.TXT").read_bytes()
    wanted = OUT_OF_MEMORY_LINE.format(program=args.program).encode() + b"\r\n"
    if message != wanted:
        raise CheckFailed(f"out of memory the program wrote {message!r}, expected {wanted!r}")
    return "exit code 0 after a keystroke, 203 and its message without memory for the page"


def check_size(args):
    try:
        size = pathlib.Path(args.shipped).stat().st_size
    except OSError as error:
        raise CheckFailed(f"cannot read {args.shipped}: {error.strerror}") from None
    if size > MAX_COM_BYTES:
        raise CheckFailed(f"{com_name(args.shipped)} is {size} bytes, more than {MAX_COM_BYTES}")
    return f"{com_name(args.shipped)} is {size} bytes, at most {MAX_COM_BYTES}"


def pace(args, cycles, seconds):
    """Frames shown in `seconds` worth of BIOS ticks, and the frames that the refreshes allow."""
    ticks = round(seconds * TICK_HZ)
    drive = run_dosbox(args, f"pace-{cycles}", [f"{com_name(args.test_build)} P {ticks}"], cycles=f"fixed {cycles}",
                       timeout=seconds * 4 + 60)
    result = read_result(drive)
    expect(result, "exit", 0)
    return int(result["counted"]), int(result["ticks"]) / TICK_HZ * REFRESH_HZ


def holds_refresh_rate(frames, refreshes):
    # The count runs from the start of a tick to the first frame after the last tick. With a new
    # frame at every refresh that is the whole refreshes in the counted time and one or two more,
    # depending on where the refreshes fall, less one if the first frame, drawn from somewhere in
    # a refresh, missed that refresh's end. So one refresh without a new frame is let pass.
    return frames >= int(refreshes)


def measure_pace(args):
    frames, refreshes = pace(args, args.cycles, args.seconds)
    return (f"cycles=fixed {args.cycles}: {frames} frames in {refreshes:.1f} refreshes, "
            f"{frames / refreshes * REFRESH_HZ:.2f} frames a second")


def measure_min_cycles(args):
    low, high = args.low, args.high  # low fails (or is taken to), high holds
    frames, refreshes = pace(args, high, args.seconds)
    if not holds_refresh_rate(frames, refreshes):
        raise CheckFailed(f"not even cycles=fixed {high} holds {REFRESH_HZ:.2f} frames a second")
    while high - low > args.step:
        middle = (low + high) // 2 // args.step * args.step
        frames, refreshes = pace(args, middle, args.seconds)
        print(f"  cycles=fixed {middle}: {frames} frames in {refreshes:.1f} refreshes", file=sys.stderr)
        if holds_refresh_rate(frames, refreshes):
            high = middle
        else:
            low = middle
    return f"fewest fixed cycles that hold {REFRESH_HZ:.2f} frames a second: {high} (to {args.step})"


CHECKS = {
    "frames": check_frames,
    "keyboard": check_keyboard,
    "retrace": check_retrace,
    "exit-codes": check_exit_codes,
    "size": check_size,
    "pace": measure_pace,
    "min-cycles": measure_min_cycles,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=CHECKS)
    parser.add_argument("--program", required=True)
    parser.add_argument("--shipped", required=True, help="the program's .COM")
    parser.add_argument("--check", dest="test_build", required=True, help="its test build's .COM")
    parser.add_argument("--reference", required=True, help="the folder of the reference frames")
    parser.add_argument("--work", required=True, help="a folder for DOSBox's drives and logs")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--cycles", type=int, default=RETRACE_CYCLES, help="pace: fixed DOSBox cycles")
    parser.add_argument("--seconds", type=int, default=20, help="pace, min-cycles: how long to count")
    parser.add_argument("--low", type=int, default=0, help="min-cycles: a setting known not to hold")
    parser.add_argument("--high", type=int, default=RETRACE_CYCLES, help="min-cycles: a setting that holds")
    parser.add_argument("--step", type=int, default=250, help="min-cycles: resolution")
    args = parser.parse_args()
    try:
        print(f"{args.check} {args.program}: {CHECKS[args.check](args)}")
    except CheckFailed as failure:
        print(f"{args.check} {args.program}: FAILED: {failure}")
        return 1
    except CheckSkipped as reason:
        print(f"{args.check} {args.program}: skipped: {reason}")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
