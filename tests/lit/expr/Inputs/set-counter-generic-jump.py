"""Assembles each .SET counter that a .SET keeps in an equate of its own (one that names
itself twice, or one that adds a different label difference at each update) used by a
generic jump twice: once as the counter, once as the .EQU chain of the same steps, and
prints every case whose object (section bytes, relocation records, symbols),
diagnostics or exit status differ, then one line per case saying what the counter gave:
its status, its first diagnostic, and the last bytes of .text.

usage: set-counter-generic-jump.py VEKT WORKDIR
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from in_place_table import compare_counter, run_table  # noqa: E402

vekt, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)

# A step of the value before ({0}) at update {1}.
STEPS = {
    "his twice": "@his({0})+@his({0})",
    "divided twice": "({0}+{0})/1",
    "label differences": "{0}+(B{1}-A{1})",
}
STARTS = {"extern": "X", "label": "L0"}
USES = ["jeq d1,d2,{}", "jnz d1,{}", "jne d1,#3,{}"]
UPDATES = [6, 17, 40]
OPTION_SETS = [[], ["-a"], ["-OS"]]


def source(step, start, use, updates, counter):
    lines = [' .sdecl ".text",code', ' .sect ".text"', " .extern X", "L0: nop"]
    for i in range(1, updates + 1):
        lines += ["A%d: nop" % i, "B%d: nop16" % i]
    # Far enough that each generic jump back to L0 takes its expansion.
    lines.append(" .space 40000")
    if counter:
        lines.append("P .SET " + STARTS[start])
        lines += ["P .SET " + STEPS[step].format("P", i) for i in range(1, updates + 1)]
        name = "P"
    else:
        lines.append("E0 .EQU " + STARTS[start])
        lines += ["E%d .EQU %s" % (i, STEPS[step].format("E%d" % (i - 1), i)) for i in range(1, updates + 1)]
        name = "E%d" % updates
    lines.append(" " + use.format(name))
    return "\n".join(lines) + "\n"


cases = [(step, start, use, updates, options) for step in STEPS for start in STARTS for use in USES
         for updates in UPDATES for options in OPTION_SETS]
summaries = [None] * len(cases)


def compare(number, case):
    step, start, use, updates, options = case
    label = "%s from %s, %s, %d updates %s" % (step, start, use.format("P"), updates, " ".join(options) or "plain")
    names = {"P"} | {"E%d" % i for i in range(updates + 1)}
    texts = (source(step, start, use, updates, True), source(step, start, use, updates, False))
    report, counter = compare_counter(vekt, work, number, label, texts, options, names)
    diagnostics = counter[1].splitlines()
    text = next((line for line in counter[2:] if line.startswith(".text at")), "no .text")
    summaries[number] = "%s: %s %s | %s" % (label, counter[0], diagnostics[0] if diagnostics else "no message",
                                          text[-28:])
    return report


run_table(cases, compare)
for summary in summaries:
    print(summary)
