#!/usr/bin/env python3
"""Stands in for the assembler in the test of the absolute-link check: runs the program
named by VEKT_REAL and then changes its object as a faulty build would, so that the
check must name each change.

  plain  the relocations of section ".e" get type 48, which no relocation of the
         machine has
  -a     the second word of section ".d" is 0, and symbol "g" has its offset in the
         section rather than its address
"""
import os
import struct
import subprocess
import sys

arguments = sys.argv[1:]
status = subprocess.run([os.environ["VEKT_REAL"]] + arguments).returncode
output = arguments[arguments.index("-o") + 1]
if status == 0:
    with open(output, "r+b") as stream:
        data = bytearray(stream.read())
        shoff, = struct.unpack_from("<I", data, 32)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
        headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]

        def name(header, table):
            start = headers[table][4] + header[0]
            return bytes(data[start:data.index(b"\0", start)])

        index = {name(header, shstrndx): i for i, header in enumerate(headers)}
        if "-a" in arguments:
            data[headers[index[b".d"]][4] + 4:headers[index[b".d"]][4] + 8] = bytes(4)
            symtab = next(header for header in headers if header[1] == 2)
            for offset in range(symtab[4], symtab[4] + symtab[5], 16):
                if name((struct.unpack_from("<I", data, offset)[0],), symtab[6]) == b"g":
                    value, = struct.unpack_from("<I", data, offset + 4)
                    struct.pack_into("<I", data, offset + 4, value - headers[index[b".d"]][3])
        else:
            for header in headers:
                if header[1] == 4 and header[7] == index[b".e"]:
                    for offset in range(header[4], header[4] + header[5], 12):
                        data[offset + 4] = 48
        stream.seek(0)
        stream.write(data)
sys.exit(status)
