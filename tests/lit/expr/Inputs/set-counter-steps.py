"""Assembles each .SET counter whose step is no plain sum twice: once as the counter
(`P .SET <start>`, then `P .SET <step of P>` UPDATES times, then a use of P), once as
the .EQU chain of the same steps (`E0 .EQU <start>`, `Ei .EQU <step of E(i-1)>`, a use
of the last), and prints every case whose object (section bytes, relocation records,
symbols), diagnostics or exit status differ, then one line per case saying what the
counter gave: its status, its first diagnostic and the words and records of .text.

usage: set-counter-steps.py VEKT WORKDIR UPDATES [--start=START] [--plain] [STEP ...]
  --start=START  only the counters from START (zero, label, star)
  --plain        only the run without options
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from in_place_table import compare_counter, run_table  # noqa: E402

vekt, work, updates = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(work, exist_ok=True)

# A step of the counter, written over the name of the value before.
STEPS = {
    "his": "{}+@his(0x12345)",
    "los": "{}+@los(1)",
    "complement": "{}+~0",
    "not": "{}+!0",
    "string": '{}+"a"',
    "or": "{}|0",
}
STARTS = {"zero": "0", "label": "L", "star": "*"}
OPTION_SETS = [[], ["--preprocessor-type=none"], ["-a"]]
flags = [arg for arg in sys.argv[4:] if arg.startswith("--")]
chosen = [arg for arg in sys.argv[4:] if not arg.startswith("--")] or list(STEPS)
for flag in flags:
    if flag.startswith("--start="):
        STARTS = {flag[len("--start="):]: STARTS[flag[len("--start="):]]}
    elif flag == "--plain":
        OPTION_SETS = [[]]
    else:
        sys.exit("unknown flag " + flag)


def source(step, start, counter):
    lines = [' .sdecl ".text",code', ' .sect ".text"', "L: nop"]
    if counter:
        lines.append("P .SET " + STARTS[start])
        lines += ["P .SET " + STEPS[step].format("P")] * updates
        name = "P"
    else:
        lines.append("E0 .EQU " + STARTS[start])
        lines += ["E%d .EQU %s" % (i, STEPS[step].format("E%d" % (i - 1))) for i in range(1, updates + 1)]
        name = "E%d" % updates
    lines.append(" .word " + name)
    return "\n".join(lines) + "\n"


NAMES = {"P"} | {"E%d" % i for i in range(updates + 1)}
cases = [(step, start, options) for step in chosen for start in STARTS for options in OPTION_SETS]
summaries = [None] * len(cases)


def compare(number, case):
    step, start, options = case
    label = "%s from %s %s" % (step, start, " ".join(options) or "plain")
    texts = (source(step, start, True), source(step, start, False))
    report, counter = compare_counter(vekt, work, number, label, texts, options, NAMES)
    diagnostics = counter[1].splitlines()
    text = [line for line in counter[2:] if line.startswith(".text at") or line.startswith("record")]
    records = [line for line in text if line.startswith("record")]
    summaries[number] = "%s: %s %s | %s | %d records, first: %s" % (
        label, counter[0], diagnostics[0] if diagnostics else "no message",
        next((line for line in text if line.startswith(".text at")), "no .text"),
        len(records), records[0] if records else "none")
    return report


run_table(cases, compare)
for summary in summaries:
    print(summary)
