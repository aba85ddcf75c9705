#!/usr/bin/env python3
"""Stands in for the assembler in the test of the link oracle: runs the program named by
VEKT_REAL and then adds 4 to the addend of every relocation record of a data word, as a
faulty build would, so that the oracle must name the words it makes wrong."""
import struct

from elf_stand_in import run_and_rewrite


def add_four(data, headers):
    for header in headers:
        if header[1] != 4:  # SHT_RELA
            continue
        for offset in range(header[4], header[4] + header[5], 12):
            if data[offset + 4] == 2:  # a 32-bit address
                addend, = struct.unpack_from("<i", data, offset + 8)
                struct.pack_into("<i", data, offset + 8, addend + 4)


run_and_rewrite(add_four)
