"""Assembles each source of the tables below twice: once with its equates defined
through chains of .EQU, .SET and .ALIAS links, once with no equate at all, every use
written with the chain's text in place: each name replaced by its definition's text in
parentheses, link by link, until only labels, numbers and `*` are left. The truth is
what the program itself makes of that text; nothing here works out a value. Prints
every case whose status, diagnostics, loaded sections (address and bytes), relocation
records or symbol rows differ, and every case whose symbol-table row of the chain's
last equate (with .global, and local with --emit-locals=e) differs from that of the
equate defined in one link as the text in place.

Where a definition holds `*`, its text moves with it to the use; only `*-*`, which is
0 wherever it stands, is written so.

The tables:
- chain: a label of the section of the uses, of another section, of a placed section,
  a number or a difference, through one to five links (bare, plus or minus a number,
  plus or minus a difference of labels, .SET, .ALIAS), written before any section, in
  the section of the uses or in another, with that section relocatable or placed.
- weak: the same with tlab declared .WEAK.
- undefined weak: chains from a weak symbol u that has no definition.
- placed chain: a placed label plus or minus a number through two to five links, into
  the symbol table.
- one form: values that come to one symbol plus a number through a difference, a placed
  label's address or an equate of either.
- weak places: a defined weak label's distance taken off a label, or written with its
  other terms or a placed label, in a section placed or not, with the labels weak or
  global: each value with a part of it made an equate by one .EQU, one .SET, two links
  or an .ALIAS, written before any section, in a placed data section or after the
  labels; in the symbol table the equates also declared .WEAK.
- differences less a label: E1 a difference of two labels (of one section, of a placed
  one, of weak labels, `*-*`, scaled or negated) or a number, E4 = E1-lab, E1-lab+1,
  -lab+E1 or E1-(lab) in one or two links, defined in a code or a data section, for a
  label of each kind.

Each is compared in relocatable uses (data, immediates, @his/@los, a jump of each kind,
.size), in the same uses with -a, and in the symbol table (.global, .weak where named,
--emit-locals=e).

usage: equate-chain-in-place.py VEKT WORKDIR [TABLE...]   (default: every table)
"""
import itertools
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from in_place_table import assemble_object, compare_pair, run_table  # noqa: E402

# A jump of each kind, to X: those that layout shortens to 16 bits when X is near (j,
# call, loop, jne, jnz), the 32-bit ones, and the absolute ones.
JUMPS = [
    "\tj X",
    "\tcall X",
    "\tjl X",
    "\tja X",
    "\tcalla X",
    "\tloop a2,X",
    "\tjne d15,#0,X",
    "\tjnz d15,X",
    "\tjz.a a2,X",
]
# Uses of X's value as data and immediates.
VALUE_USES = [
    "\t.word X",
    "\t.word X-tlab",
    "\t.word tlab2-X",
    "\t.word X-rlab",
    "\tmov.u d1,#(X-tlab)&0xffff",
    "\tmovh.a a2,#@his(X)",
    "\taddi d1,d1,#@los(X)",
    "\tlea a2,[a2]@los(X)",
    "\t.size tlab,X-tlab",
]
# Uses of the one-form table: X with a relocatable label, or X alone, written as a word,
# @his and @los.
ONE_FORM_USES = [
    "\t.word X+rlab",
    "\t.word rlab+X",
    "\t.word X+0+rlab",
    "\t.word (X)+rlab",
    "\t.word X+rlab+0",
    "\t.word rlab-X",
    "\tmovh.a a2,#@his(X+rlab)",
    "\taddi d1,d1,#@los(X+rlab)",
    "\t.word X",
    "\t.word X+0",
    "\t.word X-rlab",
    "\tmovh.a a2,#@his(X)",
    "\taddi d1,d1,#@los(X)",
]

SYMBOL_MODES = ("global", "weak", "emit")
MODE_OPTIONS = {"uses": [], "absolute": ["-a"], "global": [], "weak": [], "emit": ["--emit-locals=e"]}


class Case:
    """One source of a table: its lines with markers where the definitions, the uses and
    the .global line go; the definitions as (name, directive, text), an .ALIAS's text
    the name it stands for; the marker their block takes; the uses (lines naming the
    equates); the mode; and the equates whose symbol rows count."""

    def __init__(self, table, label, lines, definitions, position, uses, mode, final):
        self.table, self.label, self.lines = table, label, lines
        self.definitions, self.position, self.uses = definitions, position, uses
        self.mode, self.final = mode, final


def expanded(definitions):
    """Each equate's text with every equate it names written in place, parenthesised."""
    texts = {}
    for name, directive, text in definitions:
        texts[name] = in_place(text, texts)
    return texts


def in_place(line, texts):
    if not texts:
        return line
    pattern = r"\b(%s)\b" % "|".join(re.escape(name) for name in sorted(texts, key=len, reverse=True))
    return re.sub(pattern, lambda match: "(" + texts[match.group(1)] + ")", line)


def definition_line(name, directive, text):
    return "%s .ALIAS %s" % (name, text) if directive == ".ALIAS" else "%s %s %s" % (name, directive, text)


def source(case, truth):
    """The text of a case: through its chains, or (truth) with the text in place."""
    texts = expanded(case.definitions)
    symbol_mode = case.mode in SYMBOL_MODES
    if not truth:
        block = [definition_line(*definition) for definition in case.definitions]
    else:
        # The same count of lines, so that diagnostics name the same line numbers; in
        # the symbol table each counted equate is defined in one link by its text, a
        # .SET symbol as a .SET.
        block = [";"] * len(case.definitions)
        if symbol_mode:
            for index, (name, directive, _) in enumerate(case.definitions):
                if name in case.final:
                    block[index] = "%s %s %s" % (name, ".SET" if directive == ".SET" else ".EQU", texts[name])
    out = []
    for line in case.lines:
        if line.startswith("@"):
            marker, _, rest = line.partition(" ")
            if marker == case.position:
                out += block or [";"]
            elif marker == "@global":
                binding = {"global": "\t.global ", "weak": "\t.weak "}.get(case.mode)
                out.append(binding + ",".join(case.final) if binding else ";")
            elif marker.startswith("@uses"):
                uses = [] if symbol_mode else case.uses.get(marker, [])
                out += [in_place(use, texts) for use in uses] if truth else uses
                out += [] if uses else [";"]
            else:
                out.append(";")
        else:
            out.append(line)
    return "\n".join(out) + "\n"


def outcome(vekt, path, case):
    options = MODE_OPTIONS[case.mode]
    if case.mode in SYMBOL_MODES:
        return assemble_object(vekt, path, options, symbols=set(case.final))
    return assemble_object(vekt, path, options, leave_out={name for name, _, _ in case.definitions})


# --- chain, weak, undefined weak, placed chain, one form ----------------------------------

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
LINK = {link[0]: link for link in LINKS}
# Z0 is a difference of labels that comes to 0, defined in a line of its own.
LINK["plus-zero"] = ("plus-zero", ".EQU", "P+Z0")
LINK["from-rlab2"] = ("from-rlab2", ".EQU", "rlab2-P")
LINK["plus-label"] = ("plus-label", ".EQU", "P+tlab2")

CHAINS = [[link] * length for link in LINKS for length in (1, 4)]
CHAINS += [[LINKS[(start + step) % len(LINKS)] for step in range(5)] for start in (0, 3)]

# Where the links stand: before any section, in the section of the uses (after the
# labels), in another section.
POSITIONS = ["@before", "@inside", "@other"]
PLACEMENTS = ["", " AT 0x2000"]


def chain_lines(placement, binding, extended):
    """The labels: tlab and tlab2 in .text.t, the section of the uses, placed at 0x2000
    or not; rlab and rlab2 in .data.r; plab (and plab2) in .data.p, placed at 0x100;
    with `extended`, u is declared weak and never defined."""
    return [
        '\t.sdecl ".text.t",code' + placement,
        '\t.sdecl ".data.r",data',
        '\t.sdecl ".data.p",data AT 0x100',
        '\t.sdecl ".data.o",data',
        "\t" + binding,
        "\t.weak u" if extended else ";",
        "@global",
        "@before",
        '\t.sect ".data.r"',
        "\t.word 0",
        "rlab:\t.word 0",
        "rlab2:\t.word 0",
        '\t.sect ".data.p"',
        "\t.word 0",
        "plab:\t.word 0",
        "plab2:\t.word 0" if extended else ";",
        '\t.sect ".data.o"',
        "\t.word 0",
        "@other",
        '\t.sect ".text.t"',
        "\tnop",
        "tlab:\tnop",
        "tlab2:\tnop",
        "@inside",
        "@uses",
        "\tnop",
    ]


def chain_definitions(base, chain):
    definitions = []
    if any(link[0] == "plus-zero" for link in chain):
        definitions.append(("Z0", ".EQU", "rlab-rlab"))
    previous = "X" if not chain else "B0"
    definitions.append((previous, ".EQU", base))
    for index, (_, directive, text) in enumerate(chain):
        current = "X" if index == len(chain) - 1 else "L%d" % (index + 1)
        definitions.append((current, directive, previous if directive == ".ALIAS" else text.replace("P", previous)))
        previous = current
    return definitions


def chain_cases(table, bases, chains, positions, placements, modes, binding=".global tlab", extended=False,
                uses=VALUE_USES + JUMPS):
    cases = []
    for (base_name, base), chain, position, placement, mode in itertools.product(
            bases, chains, positions, placements, modes):
        if position != "@inside" and any(directive == ".SET" for _, directive, _ in chain):
            # .SET takes no forward reference: its links go after the labels they name.
            continue
        label = "%s%s [%s] %s%s %s" % ("" if table == "chain" else table + ": ", base_name,
                                        ",".join(name for name, _, _ in chain), position[1:],
                                        " placed" if placement else "", mode)
        cases.append(Case(table, label, chain_lines(placement, binding, extended),
                          chain_definitions(base, chain), position, {"@uses": uses}, mode, ["X"]))
    return cases


def chains(*names):
    return [[LINK[name] for name in chain] for chain in names]


# --- weak places --------------------------------------------------------------------------

# Values over the labels below, each with the part in braces made an equate, and the
# labels declared weak (or global) for it.
WEAK_VALUES = [
    ("L3-{L1_end-L1}", "L1"),
    ("{L3-L1_end}+L1", "L1"),
    ("L3+{L1-L1_end}", "L1"),
    ("L3+L1-{L1_end}", "L1"),
    ("{L1_end-L1}", "L1"),
    ("{L1}+4", "L1"),
    ("{L2+2}", "L1"),
    ("{L1+L1}-L1_end", "L1"),
    ("L1+{L1-L1_end}", "L1"),
    ("{L1+L1-L1_end}+plab", "L1"),
    ("{L1+L1}-L1_end+plab", "L1"),
    ("{L1+L2}-L3", "L1,L2"),
    ("{L2+L1}-L3", "L1,L2"),
    ("L1+{L2-L3}", "L1,L2"),
    ("L2+{L1-L3}", "L1,L2"),
    ("{W1-W2+W3-W4}+lab-lab2", "W1,W2,W3,W4"),
    ("W1-W2+{W3-W4+lab-lab2}", "W1,W2,W3,W4"),
    ("{L1_end*0x8000000000000000}-L1*0x8000000000000000+L3", "L1"),
    ("L1_end*0x8000000000000000-{L1*0x8000000000000000-L3}", "L1"),
]
# The ways a part becomes an equate E: (name, definitions with E's name given).
WEAK_CHAINS = [
    ("equ", lambda part, name: [(name, ".EQU", part)]),
    ("set", lambda part, name: [(name, ".SET", part)]),
    ("two", lambda part, name: [(name + "b", ".EQU", part), (name, ".EQU", name + "b")]),
    ("alias", lambda part, name: [(name + "b", ".EQU", part), (name, ".ALIAS", name + "b")]),
]
WEAK_USES = [
    "\t.word X",
    "\tmovh.a a2,#@his(X)",
    "\tlea a2,[a2]@los(X)",
    "\tmov.u d1,#(X)&0xffff",
    "\t.size L2,(X)-L2",
] + JUMPS
WEAK_BINDINGS = [".weak", ".global"]


def weak_lines(placement, binding):
    """A code section, placed at 0x1000 or not, with the labels of the values; a data
    section placed at 0x100 with plab, where the equates may stand too."""
    return [
        '\t.sdecl ".text",code' + placement,
        '\t.sdecl ".data.p",data AT 0x100',
        "@global",
        "\t" + binding,
        "@before",
        '\t.sect ".data.p"',
        "\t.word 0",
        "plab:\t.word 0",
        "@data",
        '\t.sect ".text"',
        "\tnop",
        "L1:\tnop",
        "L2:\tnop",
        "L3:\tnop",
        "L1_end:",
        "W1:\tnop",
        "W2:\tnop",
        "W3:\tnop",
        "W4:\tnop",
        "lab:\tnop",
        "lab2:\tnop",
        "@inside",
        "@uses",
        "\tnop",
    ]


def weak_cases():
    """A source for each value in its uses; one for all values in the symbol table, where
    each equate's row is its own."""
    cases = []
    for (chain_name, chain), position, placement, bound in itertools.product(
            WEAK_CHAINS, ["@before", "@data", "@inside"], PLACEMENTS, WEAK_BINDINGS):
        if chain_name == "set" and position != "@inside":
            # .SET takes no forward reference: its links go after the labels they name.
            continue
        where = "[%s] %s%s" % (chain_name, position[1:], " placed" if placement else "")
        for value, weak in WEAK_VALUES:
            part = re.search(r"\{([^}]*)\}", value).group(1)
            uses = [line.replace("X", re.sub(r"\{[^}]*\}", "E", value)) for line in WEAK_USES]
            for mode in ("uses", "absolute"):
                cases.append(Case("weak places", "weak places: %s %s %s %s" % (bound, value, where, mode),
                                  weak_lines(placement, "%s %s" % (bound, weak)), chain(part, "E"), position,
                                  {"@uses": uses}, mode, ["E"]))
        definitions = []
        for number, (value, _) in enumerate(WEAK_VALUES):
            definitions += chain(re.search(r"\{([^}]*)\}", value).group(1), "E%d" % number)
        names = ["E%d" % number for number in range(len(WEAK_VALUES))]
        for mode in ("global", "weak", "emit"):
            cases.append(Case("weak places", "weak places: %s all %s %s" % (bound, where, mode),
                              weak_lines(placement, "%s L1,L2,W1,W2,W3,W4" % bound), definitions, position,
                              {}, mode, names))
    return cases


# --- differences less a label ---------------------------------------------------------------

H_LINES = [
    '\t.sdecl ".data.r",data',
    '\t.sdecl ".data.p",data AT 0x100',
    '\t.sdecl ".text",code',
    "@global",
    '\t.sect ".data.r"',
    "\t.word 0",
    "rlab:\t.word 0",
    '\t.sect ".data.p"',
    "\t.word 0",
    "plab:\t.word 0",
    "plab2:\t.word 0",
    "wpl:\t.word 0",
    "wpl_end:\t.word 0",
    '\t.sect ".text"',
    "\tnop",
    "tlab:\tnop",
    "wl:\tnop",
    "tlab2:\tnop",
    "wl_end:\tnop",
    "\t.weak wl,wpl,wu",
    "@text",
    "@uses-code",
    '\t.sect ".data.r"',
    "@data",
    "@uses-data",
]
DIFFERENCES = ["tlab2-tlab", "rlab-rlab", "plab2-plab", "wpl_end-wpl", "wl_end-wl", "*-*",
               "(tlab2-tlab)*2", "-(tlab-tlab2)", "4"]
LESS_LABEL = ["E-lab", "E-lab+1", "-lab+E", "E-(lab)"]
H_LABELS = {"t": "tlab", "r": "rlab", "p": "plab", "w": "wl", "q": "wpl"}
H_CHAINS = [
    ("one", lambda e1, form, key: [("E1" + key, ".EQU", e1), ("E4" + key, ".EQU", form("E1" + key))]),
    ("two", lambda e1, form, key: [("E1" + key, ".EQU", e1), ("E2" + key, ".EQU", "E1" + key),
                                   ("E4" + key, ".EQU", form("E2" + key))]),
    ("weak-distance", lambda e1, form, key: [("E1" + key, ".EQU", e1),
                                             ("E2" + key, ".EQU", "E1%s+wpl_end-wpl" % key),
                                             ("E4" + key, ".EQU", form("E2" + key))]),
]


def less_label_cases():
    cases = []
    for e1, form, (chain_name, chain), position, mode in itertools.product(
            DIFFERENCES, LESS_LABEL, H_CHAINS, ["@text", "@data"], ["uses", "absolute", "global", "emit"]):
        definitions, code, data = [], [], []
        # One equate E4 for each kind of label, in one source.
        for key, lab in H_LABELS.items():
            definitions += chain(e1, lambda e: form.replace("E", e).replace("lab", lab), key)
            name = "E4" + key
            data += ["\t.word %s" % name, "\t.word -%s" % name, "\t.word %s+%s" % (name, lab)]
            code += ["\tmovh.a a2,#@his(%s)" % name, "\tlea a2,[a2]@los(%s)" % name,
                     "\tmov.u d1,#(%s)&0xffff" % name, "\tj %s" % name, "\tcall %s" % name]
        label = "less a label: E1=%s E4=%s [%s] in %s %s" % (e1, form, chain_name, position[1:], mode)
        cases.append(Case("less a label", label, H_LINES, definitions, position,
                          {"@uses-code": code, "@uses-data": data}, mode, ["E4" + key for key in H_LABELS]))
    return cases


def all_cases():
    cases = chain_cases("chain", BASES, CHAINS, POSITIONS, PLACEMENTS, ["uses", "absolute", "global", "emit"])
    cases += chain_cases(
        "weak", [base for base in BASES if base[0] != "placed"],
        chains(["bare"], ["plus"], ["minus-difference"], ["alias"], ["set"], ["plus-difference", "bare"],
               ["bare", "plus", "minus", "plus-difference", "minus-difference"],
               ["plus-difference", "minus-difference", "set", "alias", "bare"]),
        POSITIONS, PLACEMENTS, ["uses", "absolute", "global", "emit"], binding=".weak tlab")
    cases += chain_cases(
        "undefined weak", [("weak-undefined", "u"), ("weak-undefined-plus-difference", "u+(tlab2-tlab)")],
        chains(["bare"], ["plus"], ["minus"], ["alias"], ["plus-difference", "bare"],
               ["bare", "plus", "minus", "plus-difference", "minus-difference"]),
        POSITIONS, [""], ["uses", "absolute"], extended=True)
    cases += chain_cases(
        "placed chain", [("placed", "plab"), ("placed-minus", "plab2-1"), ("placed-minus-same", "plab-tlab2"),
                         ("relocatable-minus-placed", "rlab2-(plab-tlab2)")],
        chains(["bare"], ["minus", "bare"], ["plus-zero", "bare"], ["plus-zero", "alias"], ["alias", "plus", "bare"],
               ["from-rlab2", "bare"], ["minus", "plus-zero", "bare", "alias"], ["bare"] * 4),
        POSITIONS, PLACEMENTS, ["global", "emit"], extended=True)
    cases += chain_cases(
        "one form", [("same-difference", "tlab2-tlab"), ("other-difference", "rlab2-rlab"),
                     ("reversed-difference", "rlab-rlab2"), ("placed-number", "0x40-plab2"),
                     ("relocatable-minus-placed", "rlab-plab2"), ("mixed", "(0x40-plab2)+rlab")],
        [[]] + chains(["bare"], ["plus"], ["alias"], ["plus-label"], ["plus-zero", "bare", "alias"]),
        POSITIONS, PLACEMENTS, ["uses", "global"], extended=True, uses=ONE_FORM_USES)
    return cases + weak_cases() + less_label_cases()


def main():
    vekt, work, chosen = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)

    def compare(number, case):
        texts = [source(case, truth) for truth in (False, True)]
        return compare_pair(work, number, case.label, texts, ("chain", "in place"),
                            lambda path: outcome(vekt, path, case))

    run_table([case for case in all_cases() if not chosen or case.table in chosen], compare)


if __name__ == "__main__":
    main()
