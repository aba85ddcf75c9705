#!/usr/bin/env python3
"""Fails when an absolute file (-a) is not what linking its relocatable object gives.

Runs the assembler over every source of the test tree and the examples (the sources of
check-output-options.py) twice: plain and with -a. For each source whose two runs both
exit 0, the relocatable object is linked here at the addresses that the -a file gives
its sections (a section placed at no address lies at 0 there); a section without
SHF_ALLOC (debug information, the note) is not loaded and is skipped:

  bytes    every loaded section of the -a file (one with SHF_ALLOC) holds the bytes of
           the section of that name in the relocatable object, with each relocation of
           that section applied: a plain record as its symbol's address plus its addend,
           a run of records as the value its stack program computes, written into the
           field that its relocation type names. A relocation type that this check does
           not know is a mismatch, never skipped.
  symbols  every symbol of the relocatable object has in the -a file the value that its
           section's address plus its relocatable value makes (an absolute symbol keeps
           its value), its binding, and lies in the section of the same name; and every
           symbol of the -a file is one of the relocatable object.

Which sources may fail in one mode and not the other is decided here, by fixed lists
with a reason for each, never by what the program under test does:

  - A source whose relocatable run fails while its -a run exits 0 has nothing to link
    and is a mismatch, unless it is one of WEAK_REFUSALS below: a defined weak label
    must stay a reference in a relocatable object and cannot always be written as one
    (two of them left over, or one taken negatively), while an absolute file, where
    the weak labels are places, holds the value. Such a source is counted, not linked,
    and its relocatable run must report E139 at exactly the lines listed and no other
    error; a listed source whose relocatable run exits 0 is a mismatch too.
  - A source whose relocatable run exits 0 while its -a run fails is a mismatch, unless
    it makes a reference that an absolute file cannot hold: one of the options check's
    ABSOLUTE_REFERENCES (check-output-options.py), counted, not linked.

Where both runs fail, the options check holds the two runs against each other, and the
source is counted as skipped.

Each mismatch is printed with its source; the last line counts the sources, the linked
pairs, the sources skipped (by why), the sections skipped and the mismatches, and the
status is 1 when there is any mismatch.

Usage: check-absolute-link.py VEKT [--jobs N] [--timeout SECONDS] [SOURCE...]
"""
import importlib.util
import os
import re
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
_spec = importlib.util.spec_from_file_location("check_output_options", os.path.join(HERE, "check-output-options.py"))
options_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(options_check)

ROOT = options_check.ROOT
SHF_ALLOC = 0x2
SHT_NOBITS = 8
PT_LOAD = 1
SHN_UNDEF, SHN_ABS = 0, 0xFFF1
STT_SECTION, STT_FILE = 3, 4
WEAK_REFUSAL = "E139"  # an expression the relocatable object cannot hold
MASK32, MASK64 = 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF

# Sources whose relocatable run is refused by design while the -a run links: the lines
# of the source that the relocatable run refuses with E139, and why.
WEAK_REFUSALS = {
    "tests/tools/absolute-link/weak-pair.asm": (
        {11}, "wl+wl2: two defined weak labels, each a reference of its own, in one word"),
}

# Record kinds of a relocation run: a push, an operator, and the record that ends the
# run and names the relocation type of the field.
PUSH, OPERATE, CLOSE = 0xFD, 0xFE, 0xFF


class Mismatch(Exception):
    pass


def signed64(value):
    value &= MASK64
    return value - (1 << 64) if value >> 63 else value


def truncating_division(left, right, remainder):
    if right == 0:
        raise Mismatch("division by zero in a relocation run")
    quotient = abs(left) // abs(right)
    if (left < 0) != (right < 0):
        quotient = -quotient
    return left - quotient * right if remainder else quotient


# Operator records of a run: code -> (operand count, function of the operands).
OPERATORS = {
    0x1: (1, lambda a: -a),
    0x2: (1, lambda a: ~a),
    0x3: (1, lambda a: int(a == 0)),
    0x4: (2, lambda a, b: a * b),
    0x5: (2, lambda a, b: truncating_division(a, b, False)),
    0x6: (2, lambda a, b: truncating_division(a, b, True)),
    0x7: (2, lambda a, b: a + b),
    0x8: (2, lambda a, b: a - b),
    0x9: (2, lambda a, b: a << (b & 63)),
    0xA: (2, lambda a, b: (a & MASK64) >> (b & 63)),
    0xC: (2, lambda a, b: a >> (b & 63)),
    0xD: (2, lambda a, b: int(a < b)),
    0xE: (2, lambda a, b: int(a <= b)),
    0xF: (2, lambda a, b: int(a > b)),
    0x10: (2, lambda a, b: int(a >= b)),
    0x11: (2, lambda a, b: int(a == b)),
    0x12: (2, lambda a, b: int(a != b)),
    0x13: (2, lambda a, b: a & b),
    0x14: (2, lambda a, b: a | b),
    0x15: (2, lambda a, b: a ^ b),
    0x16: (2, lambda a, b: int(a != 0 and b != 0)),
    0x17: (2, lambda a, b: int(a != 0 or b != 0)),
    0x400: (1, abs),
    0x401: (2, max),
    0x402: (2, min),
    0x403: (3, lambda c, a, b: a if c != 0 else b),
    # A range check passes its value on; a value out of range is the assembler's to report.
    0x404: (3, lambda outside, value, _: value),
}


# --- Fields of the TriCore relocation types ---------------------------------------------
# Each maps the value v of a relocation and the address p of the field onto the bits
# of the 32-bit word (or instruction) at the field: (mask of the field's bits, bits).

def runs(value, pieces):
    """Scatters value bits over instruction bits: pieces of (value low bit, width, bit)."""
    mask = bits = 0
    for low, width, at in pieces:
        field = (1 << width) - 1
        mask |= field << at
        bits |= ((value >> low) & field) << at
    return mask, bits


def disp24(displacement):
    return runs(displacement, [(0, 16, 16), (16, 8, 8)])


def off18(address):
    return runs(((address >> 14) & 0x3C000) | (address & 0x3FFF), [(0, 6, 16), (6, 4, 28), (10, 4, 22), (14, 4, 12)])


def off16(value):
    return runs(value, [(0, 6, 16), (6, 4, 28), (10, 6, 22)])


def off10(value):
    return runs(value, [(0, 6, 16), (6, 4, 28)])


def const16(value):
    return runs(value, [(0, 16, 12)])


# The offsets of the small-data and literal types hold the operand as it is written (the
# value the assembler puts in the field when it knows it); the base register is the
# program's to set.
FIELDS = {
    1: lambda v, p: (MASK32, (v - p) & MASK32),                       # 32-bit, pc-relative
    2: lambda v, p: (MASK32, v & MASK32),                             # 32-bit address
    3: lambda v, p: disp24((v - p) >> 1),                             # disp24, pc-relative
    4: lambda v, p: disp24(((v >> 8) & 0xF00000) | ((v >> 1) & 0xFFFFF)),  # disp24 address
    5: lambda v, p: off16(v),                                         # off16 from a0
    6: lambda v, p: const16((v + 0x8000) >> 16),                      # high half, adjusted
    7: lambda v, p: const16(v),                                       # low half, const16
    8: lambda v, p: off16(v),                                         # low half, off16
    9: lambda v, p: off18(v),                                         # off18 address
    10: lambda v, p: off10(v),                                        # off10 from a0
    11: lambda v, p: runs((v - p) >> 1, [(0, 15, 16)]),               # disp15, pc-relative
    12: lambda v, p: off10(v),                                        # off10 from a1
    13: lambda v, p: off16(v),                                        # off16 from a1
    14: lambda v, p: off10(v),                                        # off10 from a8
    15: lambda v, p: off16(v),                                        # off16 from a8
    16: lambda v, p: off10(v),                                        # off10 from a9
    17: lambda v, p: off16(v),                                        # off16 from a9
}


# --- Linking ------------------------------------------------------------------------------

def section_keys(elf):
    """Section index -> name#n, sections of one name told apart by their order."""
    keys, seen = {}, {}
    for section in elf["sections"]:
        count = seen.get(section["name"], 0)
        seen[section["name"]] = count + 1
        keys[section["index"]] = "%s#%d" % (section["name"], count)
    return keys


def symbol_keys(elf, keys):
    """Symbol position -> a name that holds across the two files: a section's symbol by
    its section, any other by its name, type and order among its namesakes."""
    result, seen = {}, {}
    for position, symbol in enumerate(elf["symbols"]):
        if position == 0:
            continue
        kind = symbol["info"] & 0xF
        if kind == STT_SECTION:
            name = "section " + keys.get(symbol["shndx"], "?%d" % symbol["shndx"])
        else:
            name = "%s (%s)" % (symbol["name"], options_check.SYMBOL_TYPES.get(kind, kind))
        count = seen.get(name, 0)
        seen[name] = count + 1
        result[position] = name if count == 0 else "%s #%d" % (name, count)
    return result


def symbol_address(relocatable, position, address_of_section, undefined=None):
    """Where a relocation's symbol lies once the sections are at their addresses;
    undefined(symbol) answers for a symbol defined nowhere (by default a mismatch)."""
    if position >= len(relocatable["symbols"]):
        raise Mismatch("relocation names symbol %d, beyond the table" % position)
    symbol = relocatable["symbols"][position]
    if symbol["shndx"] == SHN_ABS:
        return symbol["value"]
    if symbol["shndx"] == SHN_UNDEF:
        if undefined is None:
            raise Mismatch("relocation against %s, defined nowhere" % (symbol["name"] or "symbol %d" % position))
        return undefined(symbol)
    return address_of_section(symbol["shndx"]) + symbol["value"]


def relocated_image(relocatable, index, key, address, address_of_symbol, relocations=None):
    """The bytes of section `index` at `address` with each of its relocations applied;
    address_of_symbol(position) gives a symbol's address. Raises Mismatch for a record
    that cannot be applied."""
    if relocations is None:
        relocations = [(offset, kind, symbol, addend)
                       for target, offset, kind, symbol, addend in relocatable["relocations"] if target == index]
    image = bytearray(relocatable["by_index"][index]["data"])
    order = relocatable["order"]
    stack = []
    for offset, kind, symbol, addend in relocations:
        if kind == PUSH:
            stack.append(signed64((address_of_symbol(symbol) if symbol else 0) + addend))
            continue
        if kind == OPERATE:
            code = addend & MASK32
            if code not in OPERATORS:
                raise Mismatch("relocation run at %s+0x%x has operator 0x%x, unknown here" % (key, offset, code))
            count, function = OPERATORS[code]
            if len(stack) < count:
                raise Mismatch("relocation run at %s+0x%x takes more values than it pushed" % (key, offset))
            operands = stack[len(stack) - count:]
            del stack[len(stack) - count:]
            stack.append(signed64(function(*operands)))
            continue
        if kind == CLOSE:
            if len(stack) != 1:
                raise Mismatch("relocation run at %s+0x%x leaves %d values" % (key, offset, len(stack)))
            value, kind = stack.pop(), addend & 0xFF
        else:
            value = address_of_symbol(symbol) + addend
        if kind not in FIELDS:
            raise Mismatch("relocation type %d at %s+0x%x is not known to this check" % (kind, key, offset))
        if offset + 4 > len(image):
            raise Mismatch("relocation at %s+0x%x beyond the section" % (key, offset))
        mask, bits = FIELDS[kind](value, address + offset)
        word, = struct.unpack_from(order + "I", image, offset)
        struct.pack_into(order + "I", image, offset, (word & ~mask & MASK32) | (bits & mask))
    return bytes(image)


def link(relocatable, absolute):
    """The mismatches of one source, as lines, and the count of sections not loaded."""
    found, skipped = [], 0
    rel_keys, abs_keys = section_keys(relocatable), section_keys(absolute)
    abs_by_key = {key: absolute["by_index"][index] for index, key in abs_keys.items()}

    def address_of_section(index):
        section = abs_by_key.get(rel_keys.get(index))
        if section is None:
            raise Mismatch("section %s of the relocatable object is not in the -a file" % rel_keys.get(index, index))
        return section["addr"]

    def address_of_symbol(position):
        return symbol_address(relocatable, position, address_of_section)

    # Bytes.
    by_target = {}
    for target, offset, kind, symbol, addend in relocatable["relocations"]:
        by_target.setdefault(target, []).append((offset, kind, symbol, addend))
    for index, key in rel_keys.items():
        section = relocatable["by_index"][index]
        if not section["flags"] & SHF_ALLOC:
            skipped += 1
            continue
        placed = abs_by_key.get(key)
        if placed is None:
            found.append("section %s is not in the -a file" % key)
            continue
        loads = [segment for segment in absolute["segments"]
                 if segment[0] == PT_LOAD and segment[1] == placed["addr"] and segment[4] == placed["size"]]
        if placed["size"] and not loads:
            found.append("section %s at 0x%x has no loaded segment" % (key, placed["addr"]))
        try:
            image = relocated_image(relocatable, index, key, placed["addr"], address_of_symbol,
                                    by_target.get(index, []))
        except Mismatch as mismatch:
            found.append(str(mismatch))
            continue
        if image != placed["data"]:
            at = next((i for i in range(min(len(image), len(placed["data"])))
                       if image[i] != placed["data"][i]), min(len(image), len(placed["data"])))
            found.append("section %s at 0x%x: byte 0x%x is %s, linked %s (%d and %d bytes)" % (
                key, placed["addr"], at, placed["data"][at:at + 4].hex() or "missing",
                image[at:at + 4].hex() or "missing", len(placed["data"]), len(image)))

    # Symbols.
    rel_symbols, abs_symbols = symbol_keys(relocatable, rel_keys), symbol_keys(absolute, abs_keys)
    abs_by_name = {name: absolute["symbols"][position] for position, name in abs_symbols.items()}
    for position, name in rel_symbols.items():
        symbol = relocatable["symbols"][position]
        if symbol["info"] & 0xF == STT_FILE:
            continue
        other = abs_by_name.get(name)
        if other is None:
            found.append("symbol %s is not in the -a file" % name)
            continue
        shndx = symbol["shndx"]
        if shndx in (SHN_UNDEF, SHN_ABS):
            expected, home = symbol["value"], options_check.SPECIAL_INDEX[shndx]
        else:
            try:
                expected, home = (address_of_section(shndx) + symbol["value"]) & MASK32, rel_keys[shndx]
            except Mismatch as mismatch:
                found.append(str(mismatch))
                continue
        other_home = options_check.SPECIAL_INDEX.get(other["shndx"]) or abs_keys.get(other["shndx"], "?")
        if other["value"] != expected or other_home != home:
            found.append("symbol %s is 0x%x in %s, linked 0x%x in %s" % (
                name, other["value"], other_home, expected, home))
        binding, other_binding = (options_check.SYMBOL_BINDINGS.get(entry["info"] >> 4, entry["info"] >> 4)
                                  for entry in (symbol, other))
        if binding != other_binding:
            found.append("symbol %s is %s in the -a file, %s in the relocatable object" % (
                name, other_binding, binding))
    rel_names = set(rel_symbols.values())
    for position, name in abs_symbols.items():
        if name not in rel_names and absolute["symbols"][position]["info"] & 0xF != STT_FILE:
            found.append("symbol %s of the -a file is not in the relocatable object" % name)
    return found, skipped


def errors_of(diagnostics):
    """The error and fatal lines of a run, in their order."""
    return [line for line in diagnostics.decode("latin-1").splitlines() if re.search(r"\b[EF]\d{3}:", line)]


def refused_as_listed(diagnostics, source, lines):
    """Whether every error of a run is E139 at one of `lines` of the source, and each of
    those lines has one."""
    found = set()
    for error in errors_of(diagnostics):
        match = re.search(r'\b([EF]\d{3}): \["([^"]*)" (\d+)\]', error)
        if not match or match.group(1) != WEAK_REFUSAL or os.path.basename(match.group(2)) != source:
            return False
        found.add(int(match.group(3)))
    return found == lines


def check_source(vekt, source, work, timeout):
    """(what became of the source, mismatches, sections skipped): linked, or why not."""
    relative = os.path.relpath(source, ROOT)
    folder = tempfile.mkdtemp(dir=work)
    try:
        plain = options_check.run(vekt, source, "", os.path.join(folder, "plain"), timeout)
        placed = options_check.run(vekt, source, "-a", os.path.join(folder, "absolute"), timeout)
        timed_out = [name for name, done in (("", plain), ("-a", placed)) if isinstance(done.status, str)]
        if timed_out:
            return "timed out", ["%s [%s]: %s" % (relative, name, (plain if name == "" else placed).status)
                                 for name in timed_out], 0
        refusal = WEAK_REFUSALS.get(relative)

        def first_error(run):
            errors = [line.replace(folder, "<run>") for line in errors_of(run.stderr)]
            return "%d errors: %s" % (len(errors), errors[0] if errors else "none")

        if plain.status != 0 and placed.status == 0:
            if refusal and refused_as_listed(plain.stderr, os.path.basename(source), refusal[0]):
                return "weak references refused", [], 0
            if refusal:
                return "relocatable run fails", ["%s: listed in WEAK_REFUSALS with E139 at lines %s, "
                                                 "the relocatable run exits %s with %s" % (
                    relative, ", ".join(map(str, sorted(refusal[0]))), plain.status, first_error(plain))], 0
            return "relocatable run fails", ["%s: the relocatable run exits %s while the -a run exits 0, %s" % (
                relative, plain.status, first_error(plain))], 0
        if plain.status == 0 and placed.status != 0:
            if relative in options_check.ABSOLUTE_REFERENCES:
                return "-a run refuses a reference", [], 0
            return "-a run fails", ["%s: the -a run exits %s while the relocatable run exits 0, %s" % (
                relative, placed.status, first_error(placed))], 0
        stale = ["%s: listed in WEAK_REFUSALS, but the relocatable run exits 0" % relative] if (
            refusal and plain.status == 0) else []
        if plain.status != 0 or placed.status != 0:
            return "both runs fail", stale, 0
        if not plain.obj or not placed.obj:
            return "linked", stale + ["%s: exit 0 without an object" % relative], 0
        try:
            found, skipped = link(options_check.read_elf(plain.obj), options_check.read_elf(placed.obj))
        except options_check.ElfError as error:
            found, skipped = ["object unreadable: %s" % error], 0
        return "linked", stale + ["%s: %s" % (relative, line) for line in found], skipped
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    vekt, chosen, options = options_check.command_line(__doc__)
    mismatches, outcomes, sections_skipped = [], {}, 0
    mismatches += ["%s: listed in WEAK_REFUSALS but not found" % name for name in WEAK_REFUSALS
                   if not os.path.isfile(os.path.join(ROOT, name))]
    for outcome, found, skipped in options_check.each_source(check_source, vekt, chosen, options, "absolute-link."):
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        sections_skipped += skipped
        mismatches += found
    for mismatch in mismatches:
        print(mismatch)
    linked = outcomes.pop("linked", 0)
    why = ", ".join("%d %s" % (count, outcome) for outcome, count in sorted(outcomes.items()))
    print("%d sources, %d linked, %d skipped%s, %d sections skipped, %d mismatches" % (
        len(chosen), linked, sum(outcomes.values()), " (%s)" % why if why else "", sections_skipped,
        len(mismatches)))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
