#!/usr/bin/env python3
"""Stands in for the assembler in the test of the link oracle: runs the program named by
VEKT_REAL and then adds 4 to the addend of every relocation record of a data word, as a
faulty build would, so that the oracle must name the words it makes wrong."""
import os
import struct
import subprocess
import sys

arguments = sys.argv[1:]
status = subprocess.run([os.environ["VEKT_REAL"]] + arguments).returncode
output = arguments[arguments.index("-o") + 1]
if os.path.exists(output):
    with open(output, "r+b") as stream:
        data = bytearray(stream.read())
        shoff, = struct.unpack_from("<I", data, 32)
        shentsize, shnum = struct.unpack_from("<HH", data, 46)
        for index in range(shnum):
            header = struct.unpack_from("<IIIIIIIIII", data, shoff + index * shentsize)
            if header[1] != 4:  # SHT_RELA
                continue
            for offset in range(header[4], header[4] + header[5], 12):
                if data[offset + 4] == 2:  # a 32-bit address
                    addend, = struct.unpack_from("<i", data, offset + 8)
                    struct.pack_into("<i", data, offset + 8, addend + 4)
        stream.seek(0)
        stream.write(data)
sys.exit(status)
