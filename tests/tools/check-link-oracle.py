#!/usr/bin/env python3
"""Fails when a relocatable object, linked, does not hold the values its source's text
gives.

Takes the relocatable sources of the in-place tables (tests/lit/expr/Inputs/
equate-chain-in-place.py), each through its chains and with the text in place, and
those with the text in place that put equates of weak labels and differences less a
label in the symbol table (the tables hold the chains' rows against them), and the
sources of weak shapes in tests/tools/link-oracle/ (SOURCE_RUNS). Assembles each as the
tables do, with a list file that tells where each line's bytes start, and links the
object here with the relocation code of check-absolute-link.py, at two assignments of
addresses to the sections placed at no address (a placed section stays at its address;
a weak symbol with no definition is 0). At each:

  fields   every use without a diagnostic at its line holds the value that its text
           comes to with each label at its section's address plus its offset: a data
           word that value, an immediate its low 16 bits (masked as written), @his and
           @los theirs, .size the symbol's size, and a jump a target there (an odd
           one the even address below it, as a displacement counts halfwords; one
           that an absolute jump, or a jump of a 15-bit displacement, cannot reach is
           the linker's to refuse).
  symbols  every label and equate of the source in the symbol table, without a
           diagnostic at its line, lies where its own definition puts it: a label at
           the offset its section's earlier lines give it, an equate at the value of
           its text.
  places   every label's line starts, in the list file, at that offset.

Then twice more at the first assignment, with every weak symbol of the object (STB_WEAK,
defined or not) defined instead by another module, at an address of its own a few
kilobytes and a megabyte beyond its section (OVERRIDES): every field but .size holds
its text's value with those definitions. A weak equate, a weak alias and a weak symbol
with no definition are references to themselves and move with their definitions. A
defined weak label moves per section of the value: let w be the net coefficient of the
section's weak labels and o that of its other labels; when w is 0, or w and o have
opposite signs, the weak labels are measured as their places (`L1_end - L1`) and do not
move; otherwise each stays a reference (`L1 + 4`) and moves. A term that is no sum (a
mask, a product of two terms) is settled so on its own.

The values are worked out here from the text alone: equates are expanded, `*` is the
place of the line that holds it, and the arithmetic is that of 64-bit numbers, taken
modulo 2^32 in a field. Only the few statements the tables write are known; a line
that is none of them is no use.

Each mismatch is printed with its case; the last line counts the objects, the fields and
symbols checked and the mismatches, and the status is 1 when there is any.

Usage: check-link-oracle.py VEKT [--jobs N] [--table NAME]...
"""
import argparse
import concurrent.futures
import importlib.util
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.realpath(os.path.join(HERE, "..", ".."))
TABLES = os.path.join(ROOT, "tests", "lit", "expr", "Inputs")


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


linker = load(os.path.join(HERE, "check-absolute-link.py"), "check_absolute_link")
elf_reader = linker.options_check
sys.path.insert(0, TABLES)
tables = load(os.path.join(TABLES, "equate-chain-in-place.py"), "equate_chain_in_place")

MASK32, MASK64 = 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF
# The tables whose equates in the symbol table (.global, .weak) are linked too: those
# over weak labels and differences less a label, in place.
SYMBOL_TABLES = {"weak places": ("global", "weak"), "less a label": ("global",)}
# Sources of weak shapes that the tables do not write (tests/tools/link-oracle/), linked
# as the tables are, each with its options; `--table sources` takes only these.
SOURCES_TABLE = "sources"
SOURCE_FOLDER = os.path.join(HERE, "link-oracle")
SOURCE_RUNS = [
    ("weak-placed.asm", []),
    # Weak equates and aliases, whose every record names them: in sections placed at no
    # address, a weak equate of a weak label, and weak equates of numbers and of placed
    # labels under --emit-locals=e.
    ("weak-names.asm", []),
    ("weak-names.asm", ["--emit-locals=e"]),
    ("weak-placed.asm", ["--emit-locals=e"]),
]
# Two assignments of the sections placed at no address, in their order in the object:
# far apart and in opposite order, and low enough for an absolute jump to reach.
ASSIGNMENTS = [
    lambda index: 0x10000 * (index + 1),
    lambda index: 0x1F0000 - 0x20000 * index + 0x1230,
]


# Links where another module defines each weak symbol instead, each at its own distance
# (numbered in name order) beyond its section's address: a few kilobytes, where every
# jump reaches it, and a megabyte and more, where the high half of an address moves too.
OVERRIDES = [
    lambda number: 0x1000 + 0x100 * number,
    lambda number: 0x109000 + 0x10000 * number,
]
STB_WEAK = 2
SHF_EXECINSTR = 0x4


class Unknown(Exception):
    """A text this oracle does not read."""


# --- The source's text --------------------------------------------------------------------

class Source:
    """What the lines of a source say: sections and their addresses, labels at offsets
    (up to the first line whose size is not known here), equates with the place of
    their line, and the uses with their line numbers."""

    def __init__(self, text):
        self.placed = {}          # section -> address
        self.labels = {}          # label -> (section, offset or None)
        self.equates = {}         # name -> (text, section, offset or None)
        self.uses = []            # (line number, section, statement)
        self.label_lines = {}     # label or equate -> the number of its line
        self.weak = set()
        self.bases = {}           # section -> address, of the link at hand
        section, offsets, known = None, {}, {}
        for number, line in enumerate(text.splitlines(), 1):
            code = line.split(";", 1)[0]
            match = re.match(r'\s*\.sdecl\s+"([^"]+)"\s*,\s*\w+(?:\s+AT\s+(\w+))?', code, re.IGNORECASE)
            if match:
                if match.group(2):
                    self.placed[match.group(1)] = int(match.group(2), 0)
                continue
            match = re.match(r'\s*\.sect\s+"([^"]+)"', code, re.IGNORECASE)
            if match:
                section = match.group(1)
                offsets.setdefault(section, 0)
                known.setdefault(section, True)
                continue
            match = re.match(r"\s*\.weak\s+(.*)", code, re.IGNORECASE)
            if match:
                self.weak.update(name.strip() for name in match.group(1).split(","))
                continue
            match = re.match(r"\s*(\w+)\s+\.(EQU|SET|ALIAS)\s+(.*?)\s*$", code, re.IGNORECASE)
            if match:
                where = offsets.get(section) if section and known.get(section) else None
                self.equates[match.group(1)] = (match.group(3), section, where)
                self.label_lines[match.group(1)] = number
                continue
            match = re.match(r"\s*(\w+):(.*)", code)
            label, rest = (match.group(1), match.group(2)) if match else (None, code)
            if label:
                self.labels[label] = (section, offsets[section] if known.get(section) else None)
                self.label_lines[label] = number
            statement = rest.strip()
            if not statement:
                continue
            if statement == "nop" or re.fullmatch(r"\.word\s+0", statement, re.IGNORECASE):
                if known.get(section):
                    offsets[section] += 2 if statement == "nop" else 4
                continue
            if re.match(r"\.(global|extern)\b", statement, re.IGNORECASE):
                continue
            if expected_field(statement):
                self.uses.append((number, section, statement))
            known[section] = False

    def address(self, section):
        return self.bases.get(section, self.placed.get(section, 0))

    def value(self, text, place=None, overrides=None):
        """The value of an expression's text, as a Python integer: in a link where each
        weak symbol named in `overrides` is another module's definition at the address
        given there, or, without overrides, where every weak symbol is this module's."""
        return self.number(self.settle(self.reading(text, place, overrides)), overrides)

    def symbol(self, name, overrides=None):
        return self.number(self.settle(self.name_reading(name, overrides, 0)), overrides)

    # A reading is a sum of terms, each a whole multiple of an atom, plus a number: a
    # section's start ("section", name), a defined weak label ("weak", name), or a weak
    # equate, alias or undefined weak symbol ("name", name), which a module that defines
    # it instead takes over whole. Coefficients are exact; a term that is no sum (a
    # product of two terms, a mask) is settled alone and taken at its address.

    def reading(self, text, place, overrides, depth=0):
        if depth > 64:
            raise Unknown("equates nested deeper than this oracle reads")
        tokens = re.findall(r"0x[0-9a-fA-F]+|\d+|[A-Za-z_]\w*|\S", text)
        position = [0]

        def peek():
            return tokens[position[0]] if position[0] < len(tokens) else None

        def take():
            position[0] += 1
            return tokens[position[0] - 1]

        def folded(left, right, operate):
            return Reading({}, operate(self.number(self.settle(left), overrides),
                                       self.number(self.settle(right), overrides)))

        def binary(operand, operators):
            left = operand()
            while peek() is not None and peek() in operators:
                operator = take()
                right = operand()
                if operator in "+-":
                    left = left.plus(right, 1 if operator == "+" else -1)
                elif operator == "*" and (left.is_number() or right.is_number()):
                    left = right.scaled(left.constant) if left.is_number() else left.scaled(right.constant)
                else:
                    left = folded(left, right, {"*": lambda a, b: a * b, "/": lambda a, b: a // b,
                                                "&": lambda a, b: a & b, "|": lambda a, b: a | b}[operator])
            return left

        def unary():
            token = peek()
            if token is not None and token in ("-", "+", "~"):
                take()
                operand = unary()
                if token == "~":
                    return Reading({}, ~self.number(self.settle(operand), overrides))
                return operand.scaled(-1 if token == "-" else 1)
            return primary()

        def primary():
            if peek() is None:
                raise Unknown("an expression that ends early")
            token = take()
            if token == "(":
                inner = disjunction()
                if peek() != ")":
                    raise Unknown("a parenthesis left open")
                take()
                return inner
            if token == "*":
                if place is None or place[1] is None:
                    raise Unknown("* at a place not known here")
                return Reading({("section", place[0]): 1}, place[1])
            if re.fullmatch(r"0x[0-9a-fA-F]+|\d+", token):
                return Reading({}, int(token, 0))
            if re.fullmatch(r"[A-Za-z_]\w*", token):
                return self.name_reading(token, overrides, depth)
            raise Unknown("operator %s" % token)

        def product():
            return binary(unary, "*/")

        def disjunction():
            return binary(lambda: binary(lambda: binary(product, "+-"), "&"), "|")

        result = disjunction()
        if peek() is not None:
            raise Unknown("text after the expression: %s" % " ".join(tokens[position[0]:]))
        return result

    def name_reading(self, name, overrides, depth):
        if name in self.labels:
            section, offset = self.labels[name]
            if offset is None:
                raise Unknown("label %s after a line of a size not known here" % name)
            if name in self.weak:
                return Reading({("weak", name): 1}, 0)
            return Reading({("section", section): 1}, offset)
        if name in self.weak:
            return Reading({("name", name): 1}, 0)
        if name in self.equates:
            text, section, offset = self.equates[name]
            return self.reading(text, (section, offset), overrides, depth + 1)
        raise Unknown("symbol %s defined nowhere" % name)

    def settle(self, reading):
        """The weak rule: per section, let w be the net coefficient of its defined weak
        labels in the value and o that of its other labels. When w is 0, or w and o have
        opposite signs, the weak labels are measured as their places; otherwise each
        stays a reference to itself."""
        weak_sums = {}
        for (kind, name), coefficient in reading.terms.items():
            if kind == "weak":
                section = self.labels[name][0]
                weak_sums[section] = weak_sums.get(section, 0) + coefficient
        settled = reading
        for section, weak in weak_sums.items():
            others = reading.terms.get(("section", section), 0)
            if weak != 0 and (others == 0 or (others > 0) == (weak > 0)):
                continue
            for (kind, name), coefficient in reading.terms.items():
                if kind == "weak" and self.labels[name][0] == section:
                    place = Reading({("section", section): 1}, self.labels[name][1])
                    settled = settled.plus(Reading({(kind, name): 1}, 0), -coefficient).plus(place, coefficient)
        return settled

    def number(self, reading, overrides):
        """A settled reading at the addresses of the link at hand."""
        total = reading.constant
        for (kind, name), coefficient in reading.terms.items():
            if kind == "section":
                address = self.address(name)
            elif overrides is not None and name in overrides:
                address = overrides[name]
            elif kind == "weak":
                address = self.address(self.labels[name][0]) + self.labels[name][1]
            elif name in self.equates:
                text, section, offset = self.equates[name]
                address = self.value(text, (section, offset), overrides)
            else:
                address = 0
            total += coefficient * address
        return total


class Reading:
    """Terms (atom -> whole coefficient) and a number."""

    def __init__(self, terms, constant):
        self.terms = {atom: coefficient for atom, coefficient in terms.items() if coefficient}
        self.constant = constant

    def is_number(self):
        return not self.terms

    def plus(self, other, factor):
        terms = dict(self.terms)
        for atom, coefficient in other.terms.items():
            terms[atom] = terms.get(atom, 0) + coefficient * factor
        return Reading(terms, self.constant + other.constant * factor)

    def scaled(self, factor):
        return Reading({atom: coefficient * factor for atom, coefficient in self.terms.items()},
                       self.constant * factor)


# --- Fields -----------------------------------------------------------------------------------

def bits(word, pieces):
    """Gathers value bits from instruction bits: pieces of (value low bit, width, bit)."""
    value = 0
    for low, width, at in pieces:
        value |= ((word >> at) & ((1 << width) - 1)) << low
    return value


def signed(value, width):
    return value - (1 << width) if value >> (width - 1) & 1 else value


def jump_targets(image, start, end, address):
    """The targets of the jumps among the instructions from start to end of a section
    image at `address`."""
    targets, at = [], start
    while at + 2 <= end:
        half, = struct.unpack_from("<H", image, at)
        pc = address + at
        opcode = half & 0xFF
        if half & 1:
            if at + 4 > len(image):
                break
            word, = struct.unpack_from("<I", image, at)
            disp24 = bits(word, [(0, 16, 16), (16, 8, 8)])
            if opcode in (0x1D, 0x5D, 0x6D):               # j, jl, call
                targets.append(pc + signed(disp24, 24) * 2)
            elif opcode in (0x9D, 0xDD, 0xED):             # ja, jla, calla
                targets.append(((disp24 >> 20) & 0xF) << 28 | (disp24 & 0xFFFFF) << 1)
            elif opcode in (0xDF, 0x5F, 0xBF, 0x3F, 0xFF, 0x7F, 0x9F, 0x1F, 0xBD, 0x7D, 0xFD, 0x6F):
                targets.append(pc + signed(bits(word, [(0, 15, 16)]), 15) * 2)
            at += 4
            continue
        if opcode in (0x3C, 0x5C, 0x6E, 0xEE):             # j, call, jz, jnz with disp8
            targets.append(pc + signed(half >> 8, 8) * 2)
        elif opcode in (0x1E, 0x5E, 0x3E, 0x7E, 0xBC, 0x7C, 0x76, 0xF6, 0xCE, 0x4E, 0x8E, 0x0E):
            targets.append(pc + ((half >> 8) & 0xF) * 2)
        elif opcode in (0x9E, 0xDE, 0xBE, 0xFE):
            targets.append(pc + (((half >> 8) & 0xF) + 16) * 2)
        elif opcode == 0xFC:                               # loop, backwards only
            targets.append(pc + (0xFFFFFFE0 | ((half >> 8) & 0xF) << 1) - (1 << 32))
        at += 2
    return [target & MASK32 for target in targets]


def expected_field(statement):
    """(kind, operand text) of a use, or None for a statement this oracle does not read."""
    patterns = [
        ("word", r"\.word\s+(.*)"),
        ("size", r"\.size\s+\w+\s*,\s*(.*)"),
        ("high", r"movh\.a\s+a\d+\s*,\s*#@his\((.*)\)"),
        ("low const16", r"addi\s+d\d+\s*,\s*d\d+\s*,\s*#@los\((.*)\)"),
        ("low off16", r"lea\s+a\d+\s*,\s*\[a\d+\]@los\((.*)\)"),
        ("const16", r"mov\.u\s+d\d+\s*,\s*#(.*)"),
        ("jump", r"(?:j|jl|ja|jla|call|calla)\s+(.*)"),
        ("jump", r"(?:loop|jz\.a|jnz\.a|jz|jnz)\s+[ad]\d+\s*,\s*(.*)"),
        ("jump", r"(?:jne|jeq)\s+d\d+\s*,\s*(?:#\w+|d\d+)\s*,\s*(.*)"),
    ]
    for kind, pattern in patterns:
        match = re.fullmatch(pattern, statement, re.IGNORECASE)
        if match:
            return kind, match.group(1)
    return None


# --- Linking and checking -----------------------------------------------------------------------

def list_addresses(path):
    """Line number -> the address at which the line's bytes start, from a list file."""
    addresses = {}
    with open(path, encoding="latin-1") as stream:
        for line in stream:
            match = re.match(r"([0-9A-F]{4,8}) ", line)
            number = line[21:27].strip()
            if match and number.isdigit():
                addresses.setdefault(int(number), int(match.group(1), 16))
    return addresses


def field(kind, statement, value, image, start, end, address, by_name):
    """(what the linked use holds, what its text gives) for a use of `kind` whose text
    comes to `value`, its bytes from start to end of a section image at `address`; None
    where nothing is there to hold against the text."""
    word = struct.unpack_from("<I", image, start)[0] if start + 4 <= len(image) else None
    if kind == "size":
        # The size of a label the table leaves out of the symbol table is not seen.
        name = re.match(r"\.size\s+(\w+)", statement, re.IGNORECASE).group(1)
        return (by_name[name][0]["size"], value & MASK32) if name in by_name else None
    if kind == "jump":
        # A displacement counts halfwords: the field of an odd target holds the even
        # address below it. A target beyond what an absolute jump reaches is the
        # linker's to refuse.
        want = value & MASK32 & ~1
        if re.match(r"(ja|jla|calla)\s", statement, re.IGNORECASE) and want & 0x0FE00000:
            return None
        if re.match(r"(loop|jz\.a|jnz\.a|jz|jnz|jne|jeq)\s", statement, re.IGNORECASE) and \
                not -0x8000 <= want - (address + start) < 0x8000:
            return None
        return jump_targets(image, start, end, address), want
    if word is None:
        return None
    if kind == "word":
        return word, value & MASK32
    if kind in ("high", "low const16", "const16"):
        return bits(word, [(0, 16, 12)]), (((value + 0x8000) >> 16) if kind == "high" else value) & 0xFFFF
    if word & 0xFF == 0x49:
        # lea with a 10-bit offset, where the low half is a number that fits.
        return signed(bits(word, [(0, 6, 16), (6, 4, 28)]), 10) & 0xFFFF, value & 0xFFFF
    return bits(word, [(0, 6, 16), (6, 4, 28), (10, 6, 22)]), value & 0xFFFF


def check_object(text, obj, diagnostics, listing):
    """(fields and symbols checked, mismatches) of one object of `text`."""
    source = Source(text)
    flagged = {int(number) for number in re.findall(r'\["[^"]*" (\d+)\]', diagnostics)}
    addresses = list_addresses(listing)
    elf = elf_reader.read_elf(obj)
    keys = linker.section_keys(elf)
    sections = {section["index"]: section for section in elf["sections"] if section["flags"] & linker.SHF_ALLOC}
    unplaced = [index for index in sorted(sections) if sections[index]["name"] not in source.placed]
    by_name = {}
    for position, symbol in enumerate(elf["symbols"]):
        if symbol["name"] and symbol["info"] & 0xF not in (linker.STT_SECTION, linker.STT_FILE):
            by_name.setdefault(symbol["name"], []).append(symbol)
    checked, found = 0, []
    by_section_name = {section["name"]: index for index, section in sections.items()}
    # Where each use's bytes start and end, from the list file: a use runs up to the next
    # line of its section that starts further on.
    spans = {}
    starts = {}
    for number, section, _ in source.uses:
        if number in addresses and section in by_section_name:
            starts.setdefault(section, set()).add(addresses[number])
    for number, section, _ in source.uses:
        if number in addresses and section in by_section_name:
            index = by_section_name[section]
            start = addresses[number] - sections[index]["addr"]
            later = [address - sections[index]["addr"] for address in starts[section] if address > addresses[number]]
            spans[number] = (index, start, min(later + [len(sections[index]["data"])]))
    for label, (section, offset) in sorted(source.labels.items()):
        number = source.label_lines[label]
        if offset is not None and number in addresses and section in by_section_name:
            checked += 1
            if addresses[number] - sections[by_section_name[section]]["addr"] != offset:
                found.append("label %s at 0x%x in the list file, its section's lines put it at 0x%x" % (
                    label, addresses[number], offset))
    links = []
    for assignment in ASSIGNMENTS:
        bases = {index: (sections[index]["addr"] if index not in unplaced else assignment(unplaced.index(index)))
                 for index in sections}
        at = "at " + (", ".join("%s 0x%x" % (sections[index]["name"], bases[index]) for index in unplaced)
                      or "the placed addresses")
        links.append((at, bases, None))
    # Another module's definitions of the weak symbols, at the first assignment.
    bases = links[0][1]
    weak_names = sorted(source.weak | {name for name, symbols in by_name.items()
                                       if any(symbol["info"] >> 4 == STB_WEAK for symbol in symbols)})
    code = [index for index in sorted(sections) if sections[index]["flags"] & SHF_EXECINSTR] or sorted(sections)

    def anchor(name):
        homes = [symbol["shndx"] for symbol in by_name.get(name, []) if symbol["shndx"] in bases]
        return bases[homes[0]] if homes else bases[code[0]] if code else 0

    for distance in OVERRIDES:
        overrides = {name: (anchor(name) + distance(number)) & MASK32 for number, name in enumerate(weak_names)}
        if overrides:
            links.append(("%s, weak names elsewhere: %s" % (links[0][0], ", ".join(
                "%s 0x%x" % (name, address) for name, address in overrides.items())), bases, overrides))
    for at, bases, overrides in links:
        source.bases = {sections[index]["name"]: address for index, address in bases.items()}

        def address_of_section(index):
            if index not in bases:
                raise linker.Mismatch("symbol in section %s, which is not loaded" % keys.get(index, index))
            return bases[index]

        def address_of_symbol(position):
            symbol = elf["symbols"][position] if position < len(elf["symbols"]) else None
            if overrides and symbol and symbol["info"] >> 4 == STB_WEAK and symbol["name"] in overrides:
                return overrides[symbol["name"]]
            return linker.symbol_address(elf, position, address_of_section, undefined=lambda symbol: 0)

        images = {}
        for index in sections:
            try:
                images[index] = linker.relocated_image(elf, index, keys[index], bases[index], address_of_symbol)
            except linker.Mismatch as mismatch:
                found.append("%s: %s" % (at, mismatch))
        for number, section, statement in source.uses:
            if number in flagged or number not in spans or spans[number][0] not in images:
                continue
            kind, operand = expected_field(statement)
            if overrides and kind == "size":
                continue  # a size is the assembler's, whoever defines the symbol
            index, start, end = spans[number]
            try:
                value = source.value(operand, (section, start), overrides) & MASK64
            except (Unknown, SyntaxError, ZeroDivisionError) as error:
                found.append("line %d %s: not read here: %s" % (number, statement, error))
                continue
            held = field(kind, statement, value, images[index], start, end, bases[index], by_name)
            if held is None:
                continue
            got, want = held
            checked += 1
            if got != want and not (isinstance(got, list) and want in got):
                found.append("line %d %s %s: holds %s, the text gives 0x%x" % (
                    number, statement, at, ", ".join("0x%x" % target for target in got) if isinstance(got, list)
                    else "nothing" if got is None else "0x%x" % got, want))
        if overrides:
            continue
        # Symbols: each label and equate where its definition puts it.
        for name, symbols in sorted(by_name.items()):
            if name not in source.labels and name not in source.equates or source.label_lines[name] in flagged:
                continue
            definition = source.labels.get(name) or source.equates[name]
            symbol = symbols[0]
            if symbol["shndx"] == linker.SHN_UNDEF:
                continue
            if symbol["shndx"] == linker.SHN_ABS:
                got = symbol["value"]
            elif symbol["shndx"] in bases:
                got = (bases[symbol["shndx"]] + symbol["value"]) & MASK32
            else:
                continue
            try:
                want = source.symbol(name) & MASK32
            except (Unknown, SyntaxError, ZeroDivisionError):
                continue
            checked += 1
            if got != want:
                home = elf_reader.SPECIAL_INDEX.get(symbol["shndx"]) or sections[symbol["shndx"]]["name"]
                found.append("symbol %s %s: linked 0x%x (in %s), its definition gives 0x%x" % (
                    name, at, got, home, want))
    return checked, found


def check_case(vekt, work, number, label, text, options=()):
    """(checked, mismatches) of one source, assembled with `options`."""
    folder = os.path.join(work, str(number))
    os.makedirs(folder, exist_ok=True)
    try:
        path = os.path.join(folder, "case.asm")
        with open(path, "w") as out:
            out.write(text)
        obj, listing = os.path.join(folder, "case.o"), os.path.join(folder, "case.lst")
        run = subprocess.run([vekt, *options, "--keep-output-files", "--list-file=" + listing, path, "-o", obj],
                             capture_output=True, text=True)
        if not os.path.exists(obj) or not os.path.exists(listing):
            return 0, ["no object or no list file: %s" % run.stderr.strip()]
        checked, found = check_object(text, obj, run.stderr, listing)
        return checked, ["%s: %s" % (label, line) for line in found]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("vekt")
    parser.add_argument("--jobs", type=int, default=linker.options_check.worker_count())
    parser.add_argument("--table", action="append",
                        help="only the cases of this table, or (%s) the sources (default: all)" % SOURCES_TABLE)
    options = parser.parse_args()
    vekt = os.path.realpath(options.vekt)
    jobs = []
    for case in tables.all_cases():
        if options.table and case.table not in options.table:
            continue
        if case.mode == "uses":
            sides = ((False, "chain"), (True, "in place"))
        elif case.mode in SYMBOL_TABLES.get(case.table, ()):
            # The table holds the chain's rows against these.
            sides = ((True, "in place"),)
        else:
            continue
        for truth, side in sides:
            jobs.append(("%s (%s)" % (case.label, side), tables.source(case, truth)))
    if not options.table or SOURCES_TABLE in options.table:
        for name, run_options in SOURCE_RUNS:
            with open(os.path.join(SOURCE_FOLDER, name)) as stream:
                jobs.append(("%s [%s]" % (name, " ".join(run_options)), stream.read(), run_options))
    checked, mismatches, objects = 0, [], 0
    with tempfile.TemporaryDirectory(prefix="link-oracle.") as work, \
            concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = pool.map(lambda job: check_case(vekt, work, job[0], *job[1]), enumerate(jobs))
        for count, found in results:
            objects += 1
            checked += count
            mismatches += found
    for mismatch in mismatches:
        print(mismatch)
    print("%d objects, %d fields and symbols checked, %d mismatches" % (objects, checked, len(mismatches)))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
