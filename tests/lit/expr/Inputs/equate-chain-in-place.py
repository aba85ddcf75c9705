"""Assembles uses of an equate X that reaches its value through a chain of one to five
links (.EQU, .SET and .ALIAS; bare, plus or minus a number, plus or minus a difference
of labels) twice: once through the chain, once with the value the chain comes to,
worked out here by hand, written in place of every use. Prints every case whose
object (section bytes, relocations, the symbols the uses name), diagnostics or exit
status differ, and every case whose symbol-table entry of X (with .global X, and local
with --emit-locals=e) differs from that of X defined as that value in one link.

Four more tables share the runner:
- weak: tlab is declared .WEAK. A difference with a defined weak label of its own
  section is a number and its size is a number, as for a global label, while a value
  that comes to the label plus a number is relocated against the weak symbol itself.
  The truth keeps .WEAK and writes each use that comes to a number as that number.
- undefined weak: a chain from a weak symbol u that has no definition is that symbol
  plus a number in every use.
- placed chains: a label of a placed section plus or minus a number, through two to
  five links, with a zero difference or against a relocatable label, reaches X's
  symbol-table entry as the one-link equate written with the value does.
- one form: a value that comes to one symbol plus a number, whether its number is a
  difference of labels, a placed label's fixed address or an equate of either, is
  written as one relocation record, the count of records compared; the truth writes
  the whole use as that symbol plus the number.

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
# 0x100, and .text.t is placed at 0x2000 in half of the cases. plab2 is written only
# in the placed-chain and one-form tables; u is declared weak and never defined.
LABELS = {
    "tlab": (".text.t", 2),
    "tlab2": (".text.t", 4),
    "rlab": (".data.r", 4),
    "rlab2": (".data.r", 8),
    "plab": (".data.p", 4),
    "plab2": (".data.p", 8),
    "u": ("u", 0),
}
ANCHOR = {".text.t": "tlab", ".data.r": "rlab", ".data.p": "plab", "u": "u"}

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
LINK = {name: link for link in LINKS for name in [link[0]]}
# Z0 is a difference of labels that comes to 0, defined in a line of its own.
LINK["plus-zero"] = ("plus-zero", ".EQU", "P+Z0")
LINK["from-rlab2"] = ("from-rlab2", ".EQU", "rlab2-P")
LINK["plus-label"] = ("plus-label", ".EQU", "P+tlab2")
ZERO = "Z0 .EQU rlab-rlab"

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

# Uses of the later tables: the line, and the value the truth works out for it.
VALUE_USES = [
    ("\t.word %s", "X"),
    ("\t.word %s", "X-tlab"),
    ("\t.word %s", "tlab2-X"),
    ("\t.word %s", "X-rlab"),
    ("\tmov.u d1,#(%s)&0xffff", "X-tlab"),
    ("\tmovh.a a2,#@his(%s)", "X"),
    ("\taddi d1,d1,#@los(%s)", "X"),
    ("\t.size tlab,%s", "X-tlab"),
]
# A jump to X where X is a place in the section of the uses.
JUMP_USE = ("\tj %s", "X")
# Uses of an X that is a number: each comes to rlab plus a number.
NUMBER_USES = [
    ("\t.word %s", "X+rlab"),
    ("\t.word %s", "rlab+X"),
    ("\t.word %s", "X+0+rlab"),
    ("\t.word %s", "(X)+rlab"),
    ("\t.word %s", "X+rlab+0"),
    ("\t.word %s", "rlab-X"),
    ("\tmovh.a a2,#@his(%s)", "X+rlab"),
    ("\taddi d1,d1,#@los(%s)", "X+rlab"),
]
# Uses of an X that is a label plus a number.
LABEL_USES = [
    ("\t.word %s", "X"),
    ("\t.word %s", "X+0"),
    ("\t.word %s", "X-rlab"),
    ("\tmovh.a a2,#@his(%s)", "X"),
    ("\taddi d1,d1,#@los(%s)", "X"),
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


def written(terms, number, anchors=ANCHOR, placed=None):
    """The value as one would write it: a label plus a number, or the number. With
    `placed` ({section: address}), a value that has no such form otherwise takes the
    labels of placed sections as their addresses."""
    if not terms:
        return "%d" % number
    if len(terms) == 1:
        (section, coefficient), = terms.items()
        if coefficient == 1:
            anchor = anchors[section]
            return "%s+(%d)" % (anchor, number - LABELS[anchor][1])
    if placed and any(section in placed for section in terms):
        number += sum(c * placed[section] for section, c in terms.items() if section in placed)
        return written({s: c for s, c in terms.items() if s not in placed}, number, anchors)
    return None


class Table:
    """How a table writes its sources: the binding of tlab, the labels and lines it
    adds, the uses and how the truth writes them."""

    def __init__(self, name, binding=".global tlab", anchors=ANCHOR, fold_placed=False,
                 uses=None, numbers_only=False, extended=False):
        self.name = name
        self.binding = binding
        self.anchors = anchors
        self.fold_placed = fold_placed
        self.uses = uses  # None: USES, with X written in place
        # The truth writes only a use that comes to a number whole; other uses keep
        # the label they name, with X's value in place.
        self.numbers_only = numbers_only
        self.extended = extended  # plab2, u and Z0 are written


CHAIN_TABLE = Table("chain")


def source(base, chain, position, placement, in_place, symbol_mode, table=CHAIN_TABLE):
    symbols = {}
    lines = []
    placed = {".data.p": 0x100}
    if placement:
        placed[".text.t"] = 0x2000
    placed = placed if table.fold_placed else None
    definitions = []
    if table.extended and any(link[0] == "plus-zero" for link in chain):
        symbols["Z0"] = linear("rlab-rlab", symbols)
        definitions.append(ZERO)
    previous = "X" if not chain else "B0"
    symbols[previous] = linear(base, symbols)
    definitions.append(previous + " .EQU " + base)
    for index, (name, directive, text) in enumerate(chain):
        current = "X" if index == len(chain) - 1 else "L%d" % (index + 1)
        text = text.replace("P", previous)
        symbols[current] = linear(text, symbols)
        if directive == ".ALIAS":
            definitions.append("%s .ALIAS %s" % (current, previous))
        else:
            definitions.append("%s %s %s" % (current, directive, text))
        previous = current
    value = written(*symbols["X"], table.anchors, placed)
    if value is None:
        return None
    if position == "inline":
        # No equate: every use is written with the first link's text.
        definitions = []
    elif in_place:
        # The same lines, so that diagnostics name the same line numbers.
        # A .SET symbol is written as the equate it stands for would not be.
        directive = ".SET" if chain and chain[-1][1] == ".SET" else ".EQU"
        definitions = [";"] * (len(definitions) - 1) + ["X %s %s" % (directive, value)]
    block = "\n".join(definitions) if definitions else ";"
    if symbol_mode:
        uses = []
    elif table.uses is None:
        uses = USES
        if in_place:
            uses = [re.sub(r"\bX\b", "(" + value + ")", use) for use in uses]
    else:
        uses = []
        for line, expression in table.uses(value):
            text = None
            if in_place:
                # The truth writes the use's whole value where it has a form of its own,
                # else the use with X's value in place.
                text = written(*linear(expression, symbols), table.anchors, placed)
                if table.numbers_only and not re.fullmatch(r"-?\d+", text or ""):
                    text = None
                if text is None:
                    text = re.sub(r"\bX\b", "(" + value + ")", expression)
            elif position == "inline":
                text = re.sub(r"\bX\b", "(" + base + ")", expression)
            uses.append(line % (text or expression))
    extra = table.extended
    lines = [
        '\t.sdecl ".text.t",code' + placement,
        '\t.sdecl ".data.r",data',
        '\t.sdecl ".data.p",data AT 0x100',
        '\t.sdecl ".data.o",data',
        "\t" + table.binding,
        *(["\t.weak u"] if extra else []),
        "\t.global X" if symbol_mode == "global" else ";",
        block if position == "before" else ";",
        '\t.sect ".data.r"',
        "\t.word 0",
        "rlab:\t.word 0",
        "rlab2:\t.word 0",
        '\t.sect ".data.p"',
        "\t.word 0",
        "plab:\t.word 0",
        *(["plab2:\t.word 0"] if extra else []),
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


def relocation_count(line):
    """A relocation section's header without its file offset: the count of records."""
    match = re.match(r"Relocation section '([^']*)' at offset 0x[0-9a-f]+ contains (\d+) entr", line)
    return "%s: %s records" % match.groups() if match else line


def outcome(path, options, symbol_mode, table):
    # The object of a run with errors is kept, so that each use is compared.
    options = [*options, "--keep-output-files"]
    if symbol_mode:
        return assemble(vekt, path, options, ["-s"],
                        lambda lines: [" ".join(line.split()[1:]) for line in lines if re.search(r"\bX$", line)])
    if table is CHAIN_TABLE:
        return assemble(vekt, path, options, ["-x", ".text.t", "-r", "-s"],
                        lambda lines: [line for line in lines
                                       if line.strip() and not re.search(r"\b(X|B0|L\d)$", line)
                                       and "offset 0x" not in line and "Symbol table" not in line])
    # The later tables compare the count of relocation records as well.
    return assemble(vekt, path, options, ["-x", ".text.t", "-r", "-s"],
                    lambda lines: [relocation_count(line) for line in lines
                                   if line.strip() and not re.search(r"\s(X|B0|L\d|Z0)$", line)
                                   and "Symbol table" not in line])


def compare(number, case):
    table, (base_name, base), chain, position, placement, mode = case
    if position != "inside" and any(directive == ".SET" for _, directive, _ in chain):
        # .SET takes no forward reference: its links go after the labels they name.
        return None
    symbol_mode = {"uses": None, "global": "global", "emit": "emit"}[mode]
    if position == "inline" and (chain or symbol_mode):
        return None
    options = ["--emit-locals=e"] if mode == "emit" else []
    texts = [source(base, chain, position, placement, in_place, symbol_mode, table) for in_place in (False, True)]
    if texts[0] is None:
        return None
    label = "%s [%s] %s%s %s" % (base_name, ",".join(name for name, _, _ in chain), position,
                                 " placed" if placement else "", mode)
    if table is not CHAIN_TABLE:
        label = "%s: %s" % (table.name, label)
    return compare_pair(work, number, label, texts, ("chain", "in place"),
                        lambda path: outcome(path, options, symbol_mode, table))


def weak_uses(value):
    """The uses of X, given X's value as written."""
    return VALUE_USES + ([JUMP_USE] if value.startswith("tlab+") else [])


def one_form_uses(value):
    return NUMBER_USES if re.fullmatch(r"-?\d+", value) else LABEL_USES


def chains(*names):
    return [[LINK[name] for name in chain] for chain in names]


WEAK = Table("weak", binding=".weak tlab", uses=weak_uses, numbers_only=True)
UNDEFINED_WEAK = Table("undefined weak", uses=weak_uses, numbers_only=True, extended=True)
PLACED = Table("placed chain", fold_placed=True, extended=True)
ONE_FORM = Table("one form", anchors={**ANCHOR, ".text.t": "tlab2"}, fold_placed=True,
                 uses=one_form_uses, extended=True)

cases = [(CHAIN_TABLE, *case) for case in
         itertools.product(BASES, CHAINS, POSITIONS, PLACEMENTS, ["uses", "global", "emit"])]
cases += [(WEAK, *case) for case in itertools.product(
    [base for base in BASES if base[0] != "placed"],
    chains(["bare"], ["plus"], ["minus-difference"], ["alias"], ["set"], ["plus-difference", "bare"],
           ["bare", "plus", "minus", "plus-difference", "minus-difference"],
           ["plus-difference", "minus-difference", "set", "alias", "bare"]),
    POSITIONS, PLACEMENTS, ["uses", "global", "emit"])]
cases += [(UNDEFINED_WEAK, *case) for case in itertools.product(
    [("weak-undefined", "u"), ("weak-undefined-plus-difference", "u+(tlab2-tlab)")],
    chains(["bare"], ["plus"], ["minus"], ["alias"], ["plus-difference", "bare"],
           ["bare", "plus", "minus", "plus-difference", "minus-difference"]),
    POSITIONS, [""], ["uses"])]
cases += [(PLACED, *case) for case in itertools.product(
    [("placed", "plab"), ("placed-minus", "plab2-1"), ("placed-minus-same", "plab-tlab2"),
     ("relocatable-minus-placed", "rlab2-(plab-tlab2)")],
    chains(["bare"], ["minus", "bare"], ["plus-zero", "bare"], ["plus-zero", "alias"], ["alias", "plus", "bare"],
           ["from-rlab2", "bare"], ["minus", "plus-zero", "bare", "alias"], ["bare"] * 4),
    POSITIONS, PLACEMENTS, ["global", "emit"])]
cases += [(ONE_FORM, *case) for case in itertools.product(
    [("same-difference", "tlab2-tlab"), ("other-difference", "rlab2-rlab"), ("reversed-difference", "rlab-rlab2"),
     ("placed-number", "0x40-plab2"), ("relocatable-minus-placed", "rlab-plab2"),
     ("mixed", "(0x40-plab2)+rlab")],
    [[]] + chains(["bare"], ["plus"], ["alias"], ["plus-label"], ["plus-zero", "bare", "alias"]),
    ["inline", *POSITIONS], PLACEMENTS, ["uses", "global"])]

run_table(cases, compare)
