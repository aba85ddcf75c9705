"""Assembles every operand field with each value written four ways: in place, through
an .EQU defined before the use, through an .EQU defined after it, and through a .SET,
under the option sets "", -a, -OS and -k. Prints, per field and value, what the runs
gave: the status, the bytes of the field (after the weak label's nop), the diagnostics
(the use's line written as "use") and the relocation records of the code section, with
the option sets that gave it. The four ways of one case must give the same;
a case where they do not prints "differs:" and each way's outcome. Values over the
placed label are also written with its section declared before the code's section, and
declared and filled after the code: every order must give the same too ("any order").

usage: operand-routes.py VEKT WORKDIR
"""
import concurrent.futures
import itertools
import os
import re
import shutil
import subprocess
import sys

vekt, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)

# EXT an external, UL a label of a section placed at no address, PL one of a section
# placed at 0x12340, WL a weak label and WE a weak equate.
# The declarations of the code and the unplaced section, the placed section's
# declaration, what goes before the placed section is filled, its filling, and the code.
DECLARED = ['\t.sdecl ".text.t",code', '\t.sdecl ".data.u",data']
PLACED_DECLARED = ['\t.sdecl ".data.p",data AT 0x12340']
SYMBOLS = ["\t.extern EXT", "\t.weak WL, WE", "WE .EQU 0x40", '\t.sect ".data.u"', "\t.word 0", "UL:\t.word 0"]
PLACED_FILLED = ['\t.sect ".data.p"', "\t.word 0", "PL:\t.word 0"]
CODE = ['\t.sect ".text.t"', "WL:\tnop"]
PROLOGUE = DECLARED + PLACED_DECLARED + SYMBOLS + PLACED_FILLED + CODE

# The fields, X standing for the value.
ADDRESS_FIELDS = [
    "movh d1,#@his(X)",
    "addi d1,d1,#@los(X)",
    "lea a1,[a2]@los(X)",
    "ld.w d1,[a1]@los(X)",
    "st.w [a1]@los(X),d1",
    "ld.w d1,X",
    "ja X",
    "calla X",
    "j X",
    "j @his(X)",
    "call X",
    ".word X",
    ".half X",
    ".byte X",
]
# Fields whose whole operand is the value: a half of an address through the equate.
HALF_FIELDS = [
    "movh d1,#X",
    "addi d1,d1,#X",
    "lea a1,[a2]X",
    "ld.w d1,[a1]X",
    "st.w [a1]X,d1",
]

# Values: numbers and places, a sum no one record carries, and operators over a term
# that no record carries whatever the term is.
ADDRESS_VALUES = [
    "0x10",
    "EXT",
    "EXT+4",
    "UL",
    "PL+4",
    "WL",
    "WE",
    "2*EXT",
    "EXT-UL",
    "!PL",
    "~EXT",
    "!EXT",
    "(EXT)/1",
    "(EXT<<1)>>1",
    "EXT&0xffffffff",
    "EXT%0x10000",
    "~UL",
    "~WL",
    "~WE",
]
HALF_VALUES = [
    "0x10",
    "@his(EXT)",
    "@los(EXT+4)",
    "@lo(UL)",
    "@los(UL)",
    "@his(PL)",
    "@los(PL)",
    "@his(WL)",
    "@los(WE)",
    "@his(2*EXT)",
    "@los(~EXT)",
    "!PL",
]

# Offsets whose value no layout can change, written as a number or over a placed label:
# one value takes one form, under -OS as under relaxation.
OFFSET_FIELDS = [
    "lea a1,[a2]X",
    "ld.w d1,[a1]X",
    "st.w [a1]X,d1",
]
SETTLED_VALUES = [
    "0",
    "PL-PL",
    "PL&0",
    "~PL",
    "(~PL)&0x1f",
]

# Fields with a short and a long form, and values over the placed label that no layout
# changes once its section is laid out, whichever section is declared first.
ORDER_FIELDS = [
    "lea a1,[a2]X",
    "ld.w d1,[a1]X",
    "ld.w d15,[a1]X",
    "st.w [a1]X,d1",
    "st.w [a15]X,d1",
    "mov d1,#X",
    "mov d15,#X",
    "add d1,d1,#X",
    "j X",
    "ja X",
]
ORDER_VALUES = [
    "!PL",
    "~PL",
    "(~PL)&0x1f",
    "(~PL)&0x1c",
    "(~PL)&0x7",
    "@his(PL)",
    "@los(PL)",
    "PL-PL",
    "PL",
]

# The placed section declared before the code's section, and declared and filled after
# the code; PROLOGUE declares it after the code's section and fills it before the code.
PLACED = PLACED_DECLARED + PLACED_FILLED
CODE_FIRST = DECLARED + SYMBOLS + CODE
LATE = "placed after the code"
ORDERS = {
    "placed first": (PLACED + CODE_FIRST, []),
    "placed second": (PROLOGUE, []),
    LATE: (CODE_FIRST, PLACED),
}

ROUTES = ["in place", ".EQU", ".EQU after", ".SET"]
OPTIONS = [[], ["-a"], ["-OS"], ["-k"]]


def source(field, value, route, order="placed second"):
    before, after = ORDERS[order]
    if route == "in place":
        lines = before + [";", "\t" + field.replace("X", value), ";"]
    elif route == ".EQU after":
        lines = before + [";", "\t" + field, "X .EQU " + value]
    else:
        lines = before + ["X %s %s" % (route, value), "\t" + field, ";"]
    return "\n".join(lines + after) + "\n", len(before) + 2


def outcome(folder, text, use_line, options):
    path = os.path.join(folder, "case.asm")
    obj = os.path.join(folder, "case.o")
    with open(path, "w") as out:
        out.write(text)
    run = subprocess.run([vekt, *options, path, "-o", obj], capture_output=True, text=True)
    result = ["status %d" % run.returncode]
    for line in run.stderr.splitlines():
        line = line.replace('["%s" %d]' % (path, use_line), "[use]").replace('["%s"' % path, '["src"')
        result.append(line)
    if os.path.exists(obj):
        dump = subprocess.run(["readelf", "-W", "-r", "-x", ".text.t", obj], capture_output=True, text=True).stdout
        code = []
        for line in dump.splitlines():
            hex_row = re.match(r"\s+0x[0-9a-f]+ ((?:[0-9a-f]+ ){1,4})", line)
            record = re.match(r"([0-9a-f]{8})\s+([0-9a-f]{8}) \S+(?: \S+)?\s+[0-9a-f]{8}\s+(.*)$", line)
            if hex_row:
                code.append(hex_row.group(1).replace(" ", ""))
            elif record:
                offset, info, named = record.groups()
                result.append("record +%d type 0x%x %s" % (int(offset, 16), int(info, 16) & 0xFF, named.strip()))
            elif re.match(r"([0-9a-f]{8})\s+([0-9a-f]{8})", line):
                offset, info, addend = re.match(r"([0-9a-f]{8})\s+([0-9a-f]{8})\s+\S+(?: \S+)?\s+(\S+)$", line).groups()
                result.append("record +%d type 0x%x %s" % (int(offset, 16), int(info, 16) & 0xFF, addend))
        # The weak label's nop first, then the field's bytes.
        result.insert(1, "bytes " + ("".join(code)[4:] or "none"))
    return result


def case(number, item):
    field, value, orders = item
    folder = os.path.join(work, str(number))
    os.makedirs(folder, exist_ok=True)
    shown = "%s | %s" % (field, value) + (" | any order" if len(orders) > 1 else "")
    # A .SET takes no label defined after it.
    ways = [(route, order) for order in orders for route in ROUTES if (route, order) != (".SET", LATE)]
    lines = []
    # The option sets that gave one outcome share a line, in the order of OPTIONS.
    shared = {}
    for options in OPTIONS:
        outcomes = {}
        for route, order in ways:
            text, use_line = source(field, value, route, order)
            outcomes[route, order] = outcome(folder, text, use_line, options)
        named = " ".join(options) or '""'
        first = outcomes[ways[0]]
        if all(outcomes[way] == first for way in ways):
            shared.setdefault("; ".join(first), []).append(named)
        else:
            lines.append("differs: %s | %s" % (shown, named))
            for route, order in ways:
                label = route if len(orders) == 1 else "%s, %s" % (route, order)
                lines.append("  %s: %s" % (label, "; ".join(outcomes[route, order])))
    for text, named in shared.items():
        lines.append("%s | %s: %s" % (shown, " ".join(named), text))
    shutil.rmtree(folder)
    return lines


def worker_count():
    given = os.environ.get("VEKT_TEST_JOBS", "")
    return int(given) if given.isdigit() and int(given) > 0 else len(os.sched_getaffinity(0))


cases = (
    list(itertools.product(ADDRESS_FIELDS, ADDRESS_VALUES, [["placed second"]]))
    + list(itertools.product(HALF_FIELDS, HALF_VALUES, [["placed second"]]))
    + list(itertools.product(OFFSET_FIELDS, SETTLED_VALUES, [["placed second"]]))
    + list(itertools.product(ORDER_FIELDS, ORDER_VALUES, [list(ORDERS)]))
)
with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, worker_count())) as pool:
    reports = list(pool.map(case, range(len(cases)), cases))
differ = 0
for report in reports:
    for line in report:
        print(line)
    differ += sum(1 for line in report if line.startswith("differs: "))
print("%d cases, %d differ" % (len(cases) * len(OPTIONS), differ))
