"""Jumps whose target is one value written as different kinds of operand: a sum, a
product, a sign or complement, @his/@los, and an equate of each. Every source defines
the equate E of the form and then jumps to the form itself or to E, so that both stand
at the same place on the same line and must give one outcome.

    jump_operand_kinds.py VEKT WORK [OPTIONS...]

prints one line per case and jump: the outcome that every form gave, in place and
through E (status, .text bytes, relocation records, diagnostics). Where the forms of a
case part, one line per form follows: its outcome, or DIFFERS with the outcome in place
and through E."""
import concurrent.futures
import os
import re
import subprocess
import sys

PLACED = " .sdecl \".text\",code AT 0x2000\n .sect \".text\"\n"
UNPLACED = " .sdecl \".text\",code\n .sect \".text\"\nTL: nop\n"

# (name, head, forms, jumps): each jump is written with each form in place and through
# the equate E .EQU form.
CASES = [
    # Two times a label of another section: no one record carries it.
    ("twice-a-label",
     " .sdecl \".data.r\",data\n .sect \".data.r\"\nrlab: .word 0\n" + UNPLACED,
     ["2*(rlab+4)", "rlab*2+8", "-(-2*rlab-8)"],
     ["j", "jeq d1,d2,", "jz.a a2,"]),
    # A weak equate taken twice: the link may give W2 another value, so that no number
    # stands for it; an absolute file settles W2 at 0x40 and the target is 0x80.
    ("twice-a-weak-equate",
     " .weak W2\nW2 .EQU 0x40\n" + UNPLACED,
     ["(W2)*2", "W2+W2", "-(-W2*2)"],
     ["call", "jne d15,#1,"]),
    # -2 from a section placed at 0x2000: in reach of the 32-bit forms.
    ("minus-two",
     PLACED,
     ["-2", "@los(-2)", "~1", "2*-1"],
     ["j", "jz.a a2,", "jeq d15,#1,", "jne d1,d2,", "loop a2,"]),
    # @his(-6) is 0: an even target in reach of the call and jump forms, and an
    # absolute one.
    ("high-half-zero",
     PLACED,
     ["@his(-6)", "0", "5*0"],
     ["call", "jeq d1,#1,", "ja"]),
    # An odd target: E287 however written.
    ("odd-number",
     PLACED,
     ["-3", "@los(-3)", "~2"],
     ["call", "jz.a a2,", "jla"]),
    # A label of the jump's own section, placed at no address, taken once.
    ("own-label",
     UNPLACED + " nop\nL2: nop\n",
     ["L2+2", "1*(L2+2)", "-(-L2-2)"],
     ["j", "jne d15,#1,", "loop a2,"]),
    # The complement of such a label is no sum of terms.
    ("complement-of-a-label",
     UNPLACED + " nop\nL2: nop\n",
     ["~(~L2)+2"],
     ["j"]),
    # A label of a section placed at 0x2000.
    ("placed-label",
     PLACED + " nop\nP: nop\n",
     ["P", "1*P", "@los(P)", "~(~P)"],
     ["call", "jz.a a2,", "ja"]),
    # An external once: one record.
    ("external",
     " .extern EXT\n" + UNPLACED,
     ["EXT+4", "1*(EXT+4)"],
     ["j"]),
]


def written(obj):
    """The .text bytes and the relocation records of the object, from one dump."""
    dump = subprocess.run(["llvm-readelf", "-r", "-x", ".text", obj], capture_output=True, text=True).stdout
    words = []
    rows = []
    for line in dump.splitlines():
        match = re.match(r"\s*0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if match:
            words += match.group(1).split()
            continue
        fields = line.split()
        if len(fields) >= 5 and re.fullmatch(r"[0-9a-f]{8}", fields[0]):
            rows.append("%s type %d %s" % (fields[0], int(fields[1], 16) & 0xFF, " ".join(fields[4:])))
    return "text %s | records %s" % (" ".join(words), "; ".join(rows) or "none")


def outcome(vekt, options, work, source_text):
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "case.asm")
    obj = os.path.join(work, "case.o")
    with open(source, "w") as out:
        out.write(source_text)
    if os.path.exists(obj):
        os.remove(obj)
    run = subprocess.run([vekt, *options, source, "-o", obj], capture_output=True, text=True)
    messages = re.sub(r'\["[^"]*"', '["case"', run.stderr).strip().replace("\n", " / ") or "none"
    kept = written(obj) if os.path.exists(obj) else "no object"
    return "status %d | %s | %s" % (run.returncode, kept, messages)


def main():
    vekt, work, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    runs = []
    for name, head, forms, jumps in CASES:
        for jump in jumps:
            for form in forms:
                for operand in (form, "E"):
                    text = "%sE .EQU %s\n %s%s%s\n" % (head, form, jump, "" if jump.endswith(",") else " ", operand)
                    runs.append(((name, jump, form, operand), text))
    # Each run has a folder of its own: the runs go side by side on the cores the test
    # was given (VEKT_TEST_JOBS), one at a time where none were.
    given = os.environ.get("VEKT_TEST_JOBS", "")
    workers = int(given) if given.isdigit() and int(given) > 0 else 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(lambda item: outcome(vekt, options, os.path.join(work, str(item[0])), item[1][1]),
                                enumerate(runs)))
    got = {key: result for (key, _), result in zip(runs, results)}
    for name, head, forms, jumps in CASES:
        for jump in jumps:
            pairs = [(form, got[(name, jump, form, form)], got[(name, jump, form, "E")]) for form in forms]
            everything = {result for _, inPlace, throughEquate in pairs for result in (inPlace, throughEquate)}
            if len(everything) == 1:
                print("%s: %s: %s" % (name, jump, everything.pop()))
                continue
            print("%s: %s: parts" % (name, jump))
            for form, inPlace, throughEquate in pairs:
                if inPlace == throughEquate:
                    print("  %s: %s" % (form, inPlace))
                else:
                    print("  %s: DIFFERS: in place %s; through E %s" % (form, inPlace, throughEquate))
    return 0


if __name__ == "__main__":
    sys.exit(main())
