#!/usr/bin/env python3
"""Lists the resources of a Windows executable, one "TYPE:name" a line."""
import struct
import sys

KINDS = {3: "ICON", 14: "GROUP_ICON", 16: "VERSION", 24: "MANIFEST"}


def main():
    data = open(sys.argv[1], "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    # Data directory 2 of the PE32+ optional header: the resource table.
    rsrc_rva = struct.unpack_from("<I", data, pe + 24 + 112 + 2 * 8)[0]
    base = None
    for i in range(sections):
        _, vsize, va, _, raw = struct.unpack_from("<8sIIII", data, pe + 24 + optional_size + 40 * i)
        if va <= rsrc_rva < va + vsize:
            base = raw + rsrc_rva - va
    if base is None:
        return

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(named + numbered):
            yield struct.unpack_from("<II", data, base + offset + 16 + 8 * k)

    def name(ident):
        if not ident & 0x80000000:
            return str(ident)
        at = base + (ident & 0x7FFFFFFF)
        length = struct.unpack_from("<H", data, at)[0]
        return data[at + 2 : at + 2 + 2 * length].decode("utf-16-le")

    for kind, offset in entries(0):
        for ident, _ in entries(offset & 0x7FFFFFFF):
            print(f"{KINDS.get(kind, kind)}:{name(ident)}")


if __name__ == "__main__":
    main()
