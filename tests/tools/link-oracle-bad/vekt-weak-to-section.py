#!/usr/bin/env python3
"""Stands in for the assembler in the test of the link oracle: runs the program named by
VEKT_REAL and then writes every relocation record against a defined weak symbol against
the symbol's section plus its offset instead (an absolute one as its number), as a build
that lost the weak names would. Linked as it stands, each record still gives the same
value; the oracle must name the fields that another module's definition of the symbol
no longer moves."""
import struct

from elf_stand_in import run_and_rewrite

SHT_SYMTAB, SHT_RELA = 2, 4
STB_WEAK, STT_SECTION = 2, 3
SHN_UNDEF, SHN_ABS = 0, 0xFFF1


def weak_to_section(data, headers):
    symtab = next(header for header in headers if header[1] == SHT_SYMTAB)
    # (value, info, shndx) of each symbol.
    symbols = [(struct.unpack_from("<I", data, offset + 4)[0], data[offset + 12],
                struct.unpack_from("<H", data, offset + 14)[0])
               for offset in range(symtab[4], symtab[4] + symtab[5], 16)]
    section_symbol = {shndx: position for position, (_, info, shndx) in enumerate(symbols)
                      if info & 0xF == STT_SECTION}
    for header in headers:
        if header[1] != SHT_RELA:
            continue
        for offset in range(header[4], header[4] + header[5], 12):
            info, addend = struct.unpack_from("<Ii", data, offset + 4)
            value, symbol_info, shndx = symbols[info >> 8]
            if symbol_info >> 4 != STB_WEAK or shndx == SHN_UNDEF:
                continue
            if shndx == SHN_ABS:
                target = 0
            elif shndx in section_symbol:
                target = section_symbol[shndx]
            else:
                continue
            struct.pack_into("<Ii", data, offset + 4, target << 8 | (info & 0xFF), addend + value)


run_and_rewrite(weak_to_section)
