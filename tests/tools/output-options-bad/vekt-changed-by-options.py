#!/usr/bin/env python3
"""Stands in for the assembler in the test of the options check: runs the program named
by VEKT_REAL and then changes its outcome as a faulty build would, one way per option
set, so that the check must name each.

  -g                  the first byte of section ".d" changes
  -OS -g              the symbol of section ".d" gets another visibility
  --emit-locals=e -g  the first relocation of ".d" gets another addend
  -l                  one diagnostic more
  --emit-locals=s     exit status 1
  -a                  refused: exit status 1, no object (with -g too)
"""
import os
import struct
import subprocess
import sys

arguments = sys.argv[1:]
if "-a" in arguments:
    print("vekt E250: refused", file=sys.stderr)
    sys.exit(1)
status = subprocess.run([os.environ["VEKT_REAL"]] + arguments).returncode
output = arguments[arguments.index("-o") + 1]
if "-g" in arguments and status == 0:
    with open(output, "r+b") as stream:
        data = bytearray(stream.read())
        shoff, = struct.unpack_from("<I", data, 32)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
        headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]

        def name(header):
            start = headers[shstrndx][4] + header[0]
            return bytes(data[start:data.index(b"\0", start)])

        index = next(i for i, header in enumerate(headers) if name(header) == b".d")
        if "-OS" in arguments:
            symtab = next(header for header in headers if header[1] == 2)
            for offset in range(symtab[4], symtab[4] + symtab[5], 16):
                if data[offset + 12] & 0xF == 3 and struct.unpack_from("<H", data, offset + 14)[0] == index:
                    data[offset + 13] = 2
        elif "--emit-locals=e" in arguments:
            rela = next(header for header in headers if header[1] == 4 and header[7] == index)
            data[rela[4] + 8] ^= 0x01
        else:
            data[headers[index][4]] ^= 0xFF
        stream.seek(0)
        stream.write(data)
if any(word.startswith("--list-file") for word in arguments):
    print("vekt W999: only with a list file", file=sys.stderr)
if "--emit-locals=s" in arguments:
    status = 1
sys.exit(status)
