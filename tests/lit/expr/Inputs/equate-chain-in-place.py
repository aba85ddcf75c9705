"""Assembles uses of an equate X that reaches its value through a chain of one to five
links (.EQU, .SET and .ALIAS; bare, plus or minus a number, plus or minus a difference
of labels) twice: once through the chain, once with the value the chain comes to,
worked out here by hand, written in place of every use. Prints every case whose
object (section bytes, relocations, the symbols the uses name), diagnostics or exit
status differ, and every case whose symbol-table entry of X (with .global X, and local
with --emit-locals=e) differs from that of X defined as that value in one link.

usage: equate-chain-in-place.py VEKT WORKDIR
"""
import itertools
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from in_place_table import assemble, compare_pair, run_table  # noqa: E402

vekt, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)

# Labels: section and offset. .text.t is the section of the uses; .data.p is placed at
# 0x100, and .text.t is placed at 0x2000 in half of the cases.
LABELS = {
    "tlab": (".text.t", 2),
    "tlab2": (".text.t", 4),
    "rlab": (".data.r", 4),
    "rlab2": (".data.r", 8),
    "plab": (".data.p", 4),
}
ANCHOR = {".text.t": "tlab", ".data.r": "rlab", ".data.p": "plab"}

# The first link's value: its text, and its value as {section: coefficient} plus a number.
BASES = [
    ("same", "tlab"),
    ("relocatable", "rlab"),
    ("placed", "plab"),
    ("number", "0x10"),
    ("same-difference", "tlab2-tlab"),
    ("other-difference", "rlab2-rlab"),
]

# A link from the previous symbol P: (name, directive, text).
LINKS = [
    ("bare", ".EQU", "P"),
    ("plus", ".EQU", "P+3"),
    ("minus", ".EQU", "P-1"),
    ("plus-difference", ".EQU", "P+(rlab2-rlab)"),
    ("minus-difference", ".EQU", "(P-tlab2)+tlab"),
    ("set", ".SET", "P+1"),
    ("alias", ".ALIAS", "P"),
]

CHAINS = [[link] * length for link in LINKS for length in (1, 4)]
CHAINS += [[LINKS[(start + step) % len(LINKS)] for step in range(5)] for start in (0, 3)]

# Where the links stand: before any section, in the section of the uses (after the
# labels), in another section.
POSITIONS = ["before", "inside", "other"]
PLACEMENTS = ["", " AT 0x2000"]

USES = [
    "\t.word X",
    "\t.word X-tlab",
    "\t.word tlab2-X",
    "\t.word X-rlab",
    "\tmov.u d1,#(X-tlab)&0xffff",
    "\tmovh.a a2,#@his(X)",
    "\taddi d1,d1,#@los(X)",
    "\t.size tlab,X-tlab",
]


def linear(text, symbols):
    """The value of a link's text: ({section: coefficient}, number)."""
    terms = {}
    number = 0
    # Terms are names, numbers and parenthesised groups joined by + and -.
    for sign, group, name, value in re.findall(r"([+-]?)\s*(?:\(([^()]*)\)|([A-Za-z_]\w*)|(0x[0-9a-fA-F]+|\d+))", text):
        factor = -1 if sign == "-" else 1
        if group:
            part_terms, part_number = linear(group, symbols)
        elif name:
            if name in LABELS:
                section, offset = LABELS[name]
                part_terms, part_number = {section: 1}, offset
            else:
                part_terms, part_number = symbols[name]
        else:
            part_terms, part_number = {}, int(value, 0)
        for section, coefficient in part_terms.items():
            terms[section] = terms.get(section, 0) + factor * coefficient
        number += factor * part_number
    return {section: c for section, c in terms.items() if c}, number


def written(terms, number):
    """The value as one would write it: a label plus a number, or the number."""
    if not terms:
        return "%d" % number
    if len(terms) == 1:
        (section, coefficient), = terms.items()
        if coefficient == 1:
            anchor = ANCHOR[section]
            return "%s+(%d)" % (anchor, number - LABELS[anchor][1])
    return None


def source(base, chain, position, placement, in_place, symbol_mode):
    symbols = {}
    lines = []
    previous = "B0"
    symbols["B0"] = linear(base, symbols)
    definitions = ["B0 .EQU " + base]
    for index, (name, directive, text) in enumerate(chain):
        current = "X" if index == len(chain) - 1 else "L%d" % (index + 1)
        text = text.replace("P", previous)
        symbols[current] = linear(text, symbols)
        if directive == ".ALIAS":
            definitions.append("%s .ALIAS %s" % (current, previous))
        else:
            definitions.append("%s %s %s" % (current, directive, text))
        previous = current
    value = written(*symbols["X"])
    if value is None:
        return None
    if in_place:
        # The same lines, so that diagnostics name the same line numbers.
        # A .SET symbol is written as the equate it stands for would not be.
        directive = ".SET" if chain[-1][1] == ".SET" else ".EQU"
        definitions = [";"] * (len(definitions) - 1) + ["X %s %s" % (directive, value)]
    block = "\n".join(definitions)
    uses = USES if not symbol_mode else []
    if in_place:
        uses = [re.sub(r"\bX\b", "(" + value + ")", use) for use in uses]
    lines = [
        '\t.sdecl ".text.t",code' + placement,
        '\t.sdecl ".data.r",data',
        '\t.sdecl ".data.p",data AT 0x100',
        '\t.sdecl ".data.o",data',
        "\t.global tlab",
        "\t.global X" if symbol_mode == "global" else ";",
        block if position == "before" else ";",
        '\t.sect ".data.r"',
        "\t.word 0",
        "rlab:\t.word 0",
        "rlab2:\t.word 0",
        '\t.sect ".data.p"',
        "\t.word 0",
        "plab:\t.word 0",
        '\t.sect ".data.o"',
        "\t.word 0",
        block if position == "other" else ";",
        '\t.sect ".text.t"',
        "\tnop",
        "tlab:\tnop",
        "tlab2:\tnop",
        block if position == "inside" else ";",
        *uses,
        "\tnop",
    ]
    return "\n".join(lines) + "\n"


def outcome(path, options, symbol_mode):
    # The object of a run with errors is kept, so that each use is compared.
    options = [*options, "--keep-output-files"]
    if symbol_mode:
        return assemble(vekt, path, options, ["-s"],
                        lambda lines: [" ".join(line.split()[1:]) for line in lines if re.search(r"\bX$", line)])
    return assemble(vekt, path, options, ["-x", ".text.t", "-r", "-s"],
                    lambda lines: [line for line in lines
                                   if line.strip() and not re.search(r"\b(X|B0|L\d)$", line)
                                   and "offset 0x" not in line and "Symbol table" not in line])


def compare(number, case):
    (base_name, base), chain, position, placement, mode = case
    if position != "inside" and any(directive == ".SET" for _, directive, _ in chain):
        # .SET takes no forward reference: its links go after the labels they name.
        return None
    symbol_mode = {"uses": None, "global": "global", "emit": "emit"}[mode]
    options = ["--emit-locals=e"] if mode == "emit" else []
    texts = [source(base, chain, position, placement, in_place, symbol_mode) for in_place in (False, True)]
    if texts[0] is None:
        return None
    label = "%s [%s] %s%s %s" % (base_name, ",".join(name for name, _, _ in chain), position,
                                 " placed" if placement else "", mode)
    return compare_pair(work, number, label, texts, ("chain", "in place"),
                        lambda path: outcome(path, options, symbol_mode))


run_table(list(itertools.product(BASES, CHAINS, POSITIONS, PLACEMENTS, ["uses", "global", "emit"])), compare)
