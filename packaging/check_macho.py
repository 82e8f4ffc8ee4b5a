#!/usr/bin/env python3
"""Checks a Mach-O executable made for the project's macOS target: 64-bit ARM, platform macOS,
minimum version 11.0, only system libraries loaded, and a code signature whose every page hash
matches the file's bytes. Usage: check_macho.py FILE [FILE...]; a .tar.gz is searched for the
program inside it. Exit status 0 when every file passes."""
import hashlib
import struct
import sys
import tarfile

MH_MAGIC_64 = 0xFEEDFACF
CPU_TYPE_ARM64 = 0x0100000C
MH_EXECUTE = 2
LC_REQ_DYLD = 0x80000000
LC_LOAD_DYLIB = 0xC
LC_CODE_SIGNATURE = 0x1D
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
DYLIB_COMMANDS = {LC_LOAD_DYLIB, 0x18 | LC_REQ_DYLD, 0x1F | LC_REQ_DYLD, 0x20, 0x23 | LC_REQ_DYLD}
PLATFORM_MACOS = 1
SYSTEM_PREFIXES = ("/usr/lib/", "/System/Library/")
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
HASHES = {1: ("sha1", 20), 2: ("sha256", 32), 3: ("sha256", 20), 4: ("sha384", 48)}


def version(packed):
    return f"{packed >> 16}.{(packed >> 8) & 0xFF}.{packed & 0xFF}"


def check(name, data):
    """Returns the findings that fail the file, and prints what was found."""
    faults = []
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data, 0)
    if magic != MH_MAGIC_64:
        return [f"not a 64-bit Mach-O file (magic {magic:#x})"]
    if cpu != CPU_TYPE_ARM64:
        faults.append(f"CPU type {cpu:#x}, not 64-bit ARM")
    if filetype != MH_EXECUTE:
        faults.append(f"file type {filetype}, not an executable")
    platform = minimum = None
    libraries = []
    signature = None
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        if cmd == LC_BUILD_VERSION:
            platform, minimum = struct.unpack_from("<II", data, at + 8)
        elif cmd == LC_VERSION_MIN_MACOSX:
            platform, minimum = PLATFORM_MACOS, struct.unpack_from("<I", data, at + 8)[0]
        elif cmd in DYLIB_COMMANDS:
            offset = struct.unpack_from("<I", data, at + 8)[0]
            libraries.append(data[at + offset:at + size].split(b"\0", 1)[0].decode())
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", data, at + 8)
        at += size
    print(f"{name}: arm64 {'yes' if cpu == CPU_TYPE_ARM64 else 'no'}, platform {platform}, "
          f"minimum macOS {version(minimum) if minimum is not None else 'none'}")
    if platform != PLATFORM_MACOS:
        faults.append(f"platform {platform}, not macOS")
    if minimum != 11 << 16:
        faults.append(f"minimum version {version(minimum) if minimum else 'missing'}, not 11.0")
    for library in libraries:
        print(f"{name}: loads {library}")
        if not library.startswith(SYSTEM_PREFIXES):
            faults.append(f"loads {library}, which is not a system library")
    if signature is None:
        return faults + ["no code signature"]
    faults += check_signature(name, data, *signature)
    return faults


def check_signature(name, data, offset, size):
    blob = data[offset:offset + size]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        return [f"signature magic {magic:#x}"]
    directory = None
    for k in range(count):
        slot, where = struct.unpack_from(">II", blob, 12 + 8 * k)
        if slot == CSSLOT_CODEDIRECTORY:
            directory = where
    if directory is None:
        return ["the signature has no code directory"]
    cd = blob[directory:]
    (magic, _, _, flags, hash_offset, _, _, code_slots, code_limit, hash_size, hash_type, _,
     page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", cd, 0)
    if magic != CSMAGIC_CODEDIRECTORY:
        return [f"code directory magic {magic:#x}"]
    if hash_type not in HASHES or HASHES[hash_type][1] != hash_size:
        return [f"hash type {hash_type} of size {hash_size}"]
    faults = []
    if code_limit != offset:
        faults.append(f"the signature covers {code_limit} bytes, but starts at {offset}")
    page = 1 << page_shift
    if code_slots != (code_limit + page - 1) // page:
        faults.append(f"{code_slots} page hashes for {code_limit} bytes of {page}-byte pages")
    wrong = 0
    for k in range(code_slots):
        page_bytes = data[k * page:min((k + 1) * page, code_limit)]
        digest = hashlib.new(HASHES[hash_type][0], page_bytes).digest()[:hash_size]
        stored = cd[hash_offset + k * hash_size:hash_offset + (k + 1) * hash_size]
        wrong += digest != stored
    print(f"{name}: signature flags {flags:#x}, {code_slots} pages of {page} bytes, "
          f"{HASHES[hash_type][0]}, {code_slots - wrong} of {code_slots} page hashes match")
    if wrong:
        faults.append(f"{wrong} of {code_slots} page hashes do not match the file")
    return faults


def programs(path):
    """The file itself, or each executable inside a gzipped tarball."""
    if not path.endswith(".tar.gz"):
        try:
            with open(path, "rb") as file:
                yield path, file.read()
        except OSError as error:
            print(f"{path}: {error.strerror}")
            yield path, b""
        return
    found = False
    with tarfile.open(path, "r:gz") as archive:
        for member in archive.getmembers():
            if member.isfile() and member.name.endswith("/bin/vazerazed-ovora-devo"):
                found = True
                yield f"{path}:{member.name}", archive.extractfile(member).read()
    if not found:
        yield f"{path}", b""


def main(paths):
    failed = False
    for path in paths:
        for name, data in programs(path):
            faults = check(name, data) if len(data) >= 32 else ["no program found"]
            for fault in faults:
                print(f"{name}: FAIL: {fault}")
            failed = failed or bool(faults)
    return 1 if failed or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
