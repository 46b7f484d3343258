#!/usr/bin/env python3
"""The DOS page operations (platforms/dos/segmented_pages.cpp) against their flat twin
(platforms/dos/flat_dos_pages.cpp), on the same cases (tests/dos/page_cases.h):

    page_check.py --dos PAGECHK.COM --flat flat_page_check --work DIR [--dosbox dosbox]

flat_page_check runs the twin natively, holds each case to the rules of core/machine.h and prints
the CRC-32 of the page after each; PAGECHK.COM draws the same cases in DOSBox with the DOS page
operations and writes the same lines to PAGES.TXT. Every line must agree: a change to the loops of
one that the other does not follow is seen here.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_check import dosbox_conf  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dos", required=True, help="PAGECHK.COM")
    parser.add_argument("--flat", required=True, help="flat_page_check")
    parser.add_argument("--work", required=True, help="a folder for DOSBox's drive and log")
    parser.add_argument("--dosbox", default="dosbox")
    args = parser.parse_args()

    flat = subprocess.run([args.flat], capture_output=True, text=True, timeout=120, check=False)
    if flat.returncode != 0:
        print(f"pages: FAILED: the flat twin is not the rules: {flat.stderr.strip()}")
        return 1
    expected = flat.stdout.splitlines()

    run = pathlib.Path(args.work)
    shutil.rmtree(run, ignore_errors=True)
    drive = run / "drive"
    drive.mkdir(parents=True)
    shutil.copy(args.dos, drive / "PAGECHK.COM")
    conf = run / "dosbox.conf"
    conf.write_text(dosbox_conf(drive.resolve(), ["PAGECHK.COM"], "max"))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(run.resolve()))
    with open(run / "dosbox.log", "w") as log:
        subprocess.run([args.dosbox, "-conf", str(conf)], env=env, stdout=log, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL, timeout=120, check=False)
    written = drive / "PAGES.TXT"
    if not written.exists():
        print(f"pages: FAILED: PAGECHK.COM wrote no PAGES.TXT (see {run / 'dosbox.log'})")
        return 1
    drawn = written.read_text().splitlines()
    for case, wanted in enumerate(expected):
        number, crc, what = wanted.split(" ", 2)
        got = drawn[case].split() if case < len(drawn) else None
        if got != [number, crc]:
            print(f"pages: FAILED: case {number} ({what}): the DOS page operations drew a page of CRC-32 "
                  f"{got[1] if got else 'none'}, their flat twin {crc}: the two sets of loops differ")
            return 1
    if len(drawn) != len(expected):
        print(f"pages: FAILED: PAGECHK.COM wrote {len(drawn)} cases, the flat twin {len(expected)}")
        return 1
    print(f"pages: the DOS page operations and their flat twin drew the same {len(expected)} pages, "
          "and the twin's are the rules'")
    return 0


if __name__ == "__main__":
    sys.exit(main())
