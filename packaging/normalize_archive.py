#!/usr/bin/env python3
"""Sets the mode in every member header of a .deb's ar archive to 100644, as dpkg-deb writes it:
CPack writes the mode its own files got from the builder's umask. Everything else in the .deb,
time stamps and owners included, is as CPack made it from SOURCE_DATE_EPOCH.
Usage: normalize_archive.py FILE.deb..."""
import sys

AR_MAGIC = b"!<arch>\n"
HEADER = 60
MODE = slice(40, 48)


def normal_deb(data):
    if not data.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    out = bytearray(data)
    at = len(AR_MAGIC)
    while at < len(out):
        size = int(out[at + 48:at + 58].decode())
        out[at + MODE.start:at + MODE.stop] = f"{100644:<8}".encode()
        at += HEADER + size + size % 2
    return bytes(out)


def main(paths):
    for path in paths:
        with open(path, "rb") as file:
            data = file.read()
        with open(path, "wb") as file:
            file.write(normal_deb(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
