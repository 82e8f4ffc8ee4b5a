#!/usr/bin/env python3
"""Mends what CPack leaves to the builder in the packages it makes: in a .tar.gz the owner and
group of every member, which CPack's archive generator takes from whoever builds, become root;
in a .deb the mode in each ar member header, which CPack takes from the umask, becomes 100644, as
dpkg-deb writes it. Everything else, time stamps, modes and order included, is as CPack made it
from SOURCE_DATE_EPOCH and the staged files.
Usage: normalize_archive.py FILE..."""
import gzip
import io
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60


def root_owned_tar(data):
    source = tarfile.open(fileobj=io.BytesIO(data), mode="r:gz")
    plain = io.BytesIO()
    with tarfile.open(fileobj=plain, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member in source.getmembers():
            content = source.extractfile(member) if member.isfile() else None
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            target.addfile(member, content)
    packed = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=packed, compresslevel=9, mtime=0) as out:
        out.write(plain.getvalue())
    return packed.getvalue()


def fixed_mode_deb(data):
    if not data.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    out = bytearray(data)
    at = len(AR_MAGIC)
    while at < len(out):
        size = int(out[at + 48:at + 58].decode())
        out[at + 40:at + 48] = f"{100644:<8}".encode()
        at += AR_HEADER + size + size % 2
    return bytes(out)


def main(paths):
    for path in paths:
        with open(path, "rb") as file:
            data = file.read()
        data = fixed_mode_deb(data) if path.endswith(".deb") else root_owned_tar(data)
        with open(path, "wb") as file:
            file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
