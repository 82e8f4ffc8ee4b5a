#!/usr/bin/env python3
"""Rewrites a .tar.gz or a .deb so that its bytes depend on its content alone: members in name
order, every time stamp SOURCE_DATE_EPOCH, owner and group root, folders and plain files mode
0755 and 0644 and programs writable by their owner alone, gzip with no name and no time. What each member holds is kept.
Usage: normalize_archive.py EPOCH FILE..."""
import gzip
import io
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"


def normal_tar(data, epoch, compressed=True):
    """The tar archive in `data`, rewritten; gzipped in and out when `compressed`."""
    source = tarfile.open(fileobj=io.BytesIO(data), mode="r:gz" if compressed else "r:")
    members = sorted(source.getmembers(), key=lambda member: member.name)
    plain = io.BytesIO()
    with tarfile.open(fileobj=plain, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member in members:
            content = source.extractfile(member) if member.isfile() else None
            member.mtime = epoch
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            if member.isdir():
                member.mode = 0o755
            elif member.mode & 0o111:
                member.mode &= ~0o022
            else:
                member.mode = 0o644
            member.pax_headers = {}
            target.addfile(member, content)
    if not compressed:
        return plain.getvalue()
    packed = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=packed, compresslevel=9, mtime=0) as out:
        out.write(plain.getvalue())
    return packed.getvalue()


def normal_deb(data, epoch):
    """The ar archive of a .deb, each tar inside it rewritten, its own headers fixed."""
    if not data.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    out = bytearray(AR_MAGIC)
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + 60]
        name = header[:16].decode().strip()
        size = int(header[48:58].decode())
        body = data[at + 60:at + 60 + size]
        at += 60 + size + size % 2
        if name.rstrip("/").endswith(".tar.gz"):
            body = normal_tar(body, epoch)
        elif name.rstrip("/").endswith(".tar"):
            body = normal_tar(body, epoch, compressed=False)
        elif ".tar." in name:
            raise ValueError(f"{name}: only gzip or no compression is rewritten")
        out += f"{name:<16}{epoch:<12}{0:<6}{0:<6}{100644:<8}{len(body):<10}`\n".encode()
        out += body
        if len(body) % 2:
            out += b"\n"
    return bytes(out)


def main(arguments):
    epoch = int(arguments[0])
    for path in arguments[1:]:
        with open(path, "rb") as file:
            data = file.read()
        data = normal_deb(data, epoch) if path.endswith(".deb") else normal_tar(data, epoch)
        with open(path, "wb") as file:
            file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
