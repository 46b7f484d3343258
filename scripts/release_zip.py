#!/usr/bin/env python3
"""Writes a zip of a folder's files that is the same, byte for byte, whenever the files are.

    release_zip.py OUTPUT.zip FOLDER TIME

Every file under FOLDER, by its path inside it (folders are not entries of their own), in the
order of those paths' bytes; each entry with the time TIME (seconds since 1970, UTC; a zip keeps
it to two seconds), no extra fields and the same attributes (a plain file, readable by all), so
that neither the machine, the user, the umask nor the order of the folder's listing shows. The zip
appears only when complete.
"""

import os
import pathlib
import sys
import time
import zipfile


def entries(folder):
    names = []
    for root, _, files in os.walk(folder):
        for name in files:
            path = pathlib.Path(root, name)
            if path.is_symlink() or not path.is_file():
                raise SystemExit(f"release_zip.py: {path} is not a plain file")
            names.append(path.relative_to(folder).as_posix())
    return sorted(names, key=lambda name: name.encode())


def write_zip(output, folder, stamp):
    date_time = time.gmtime(max(stamp, 315532800))[:6]  # a zip's times start in 1980
    temporary = output.with_name(f".{output.name}.part")
    with zipfile.ZipFile(temporary, "w") as archive:
        for name in entries(folder):
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the attributes below are read as its mode
            info.external_attr = 0o100644 << 16
            archive.writestr(info, (folder / name).read_bytes(), compresslevel=9)
    os.replace(temporary, output)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    output, folder, stamp = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), int(sys.argv[3])
    write_zip(output, folder, stamp)


if __name__ == "__main__":
    main()
