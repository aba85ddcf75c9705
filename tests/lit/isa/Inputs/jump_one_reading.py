"""Jumps whose targets are one value written in several ways: in place, through .EQU
and .SET, and grouped otherwise. Each use is assembled alone, as the only jump of a
source whose other lines (`head` before it, `tail` after it) are the case's, so that
every way of a case lies at the same place and must give the same instruction.

    jump_one_reading.py VEKT WORK [OPTIONS...]

prints, per case and use, the status, the .text bytes, the relocation records and the
diagnostics of the run with OPTIONS."""
import os
import re
import subprocess
import sys

CASES = [
    # An external taken 0 times is no term: the jump goes to L.
    ("ext-times-zero",
     " .extern EXT\n .sdecl \".text\",code\n .sect \".text\"\nL: nop\n"
     "C .EQU EXT*0+L\nD .EQU EXT*0\nS .SET L+EXT*0\n",
     "F .EQU EXT*0+L\n",
     ["j L", "j EXT*0+L", "j C", "j L+EXT*0", "j D+L", "j S", "j (EXT*0)+(L+0)", "j F",
      "call L", "call EXT*0+L", "call C"]),
    # W1's coefficient wraps to 0 at 64 bits: C1 is TL+6 and C5 is TL+14.
    ("wrapped-weak-coefficient",
     " .sdecl \".tw\",code\n .sect \".tw\"\n .weak W1\nW1: nop\n .sdecl \".text\",code\n .sect \".text\"\nTL: nop\n"
     "C1 .EQU TL+W1*0x8000000000000000*4+6\nC5 .SET C1+8\nC2 .EQU C1+2\n",
     "",
     ["j TL+8", "j C1+2", "j 2+C1", "j C2", "j TL+W1*0x8000000000000000*4+8",
      "j (TL+6)+(W1*0x8000000000000000*4+2)", "call TL+8", "call C1+2", "j TL+14", "j C5", "j C1+8",
      ".word TL+8", ".word C1+2"]),
    # The same of a label of another section: one record, that section plus 2.
    ("another-section",
     " .extern EXT\n .sdecl \".tw\",code\n .sect \".tw\"\n .weak W1\nW1: nop\nOL: nop\n"
     " .sdecl \".text\",code\n .sect \".text\"\nTL: nop\nO1 .EQU OL+W1*0x8000000000000000*4\n",
     "O2 .EQU EXT*0+OL\n",
     ["j OL+2", "j O1+2", "j 2+O1", "j OL+W1*0x8000000000000000*4+2", "j EXT*0+OL+2", "j O2+2",
      "call OL+2", "call O1+2", ".word OL+2", ".word O1+2"]),
    # A difference of two weak labels of another section, which follows the jump: the
    # labels are their places, V1-W1 is -2.
    ("weak-difference-ahead",
     " .sdecl \".text\",code\n .sect \".text\"\nTL: nop\n",
     " .sdecl \".tw\",code\n .sect \".tw\"\n .weak V1,W1\nV1: nop\nW1: nop\nC3 .EQU TL+V1-W1\n",
     ["j TL-2", "j TL+V1-W1", "j TL+(V1-W1)", "j V1-W1+TL", "j (TL+V1)-W1", "j TL-(W1-V1)", "j -W1+TL+V1",
      "j C3"]),
    # The same with the labels' section before the jump's.
    ("weak-difference-behind",
     " .sdecl \".tw\",code\n .sect \".tw\"\n .weak V1,W1\nV1: nop\nW1: nop\nC3 .EQU TL+V1-W1\n"
     " .sdecl \".text\",code\n .sect \".text\"\nTL: nop\n",
     "",
     ["j TL-2", "j TL+V1-W1", "j TL+(V1-W1)", "j V1-W1+TL", "j (TL+V1)-W1", "j C3"]),
    # Two labels of two sections less an external: no one record carries the value.
    ("no-record",
     " .extern X\n .sdecl \".o\",code\n .sect \".o\"\nB: nop\n .sdecl \".text\",code\n .sect \".text\"\nA: nop\n"
     "E .EQU A+B-X\n",
     "",
     ["j (A+B)-X", "j A+(B-X)", "j A-X+B", "j B+A-X", "j E", ".word (A+B)-X", ".word A+(B-X)"]),
]


def text_bytes(obj):
    dump = subprocess.run(["llvm-readelf", "-x", ".text", obj], capture_output=True, text=True).stdout
    words = []
    for line in dump.splitlines():
        match = re.match(r"\s*0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if match:
            words += match.group(1).split()
    return " ".join(words)


def records(obj):
    dump = subprocess.run(["llvm-readelf", "-r", obj], capture_output=True, text=True).stdout
    rows = []
    for line in dump.splitlines():
        fields = line.split()
        if len(fields) >= 5 and re.fullmatch(r"[0-9a-f]{8}", fields[0]):
            rows.append("%s type %d %s" % (fields[0], int(fields[1], 16) & 0xFF, " ".join(fields[4:])))
    return "; ".join(rows) or "none"


def main():
    vekt, work, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    for name, head, tail, uses in CASES:
        for use in uses:
            source = os.path.join(work, "case.asm")
            obj = os.path.join(work, "case.o")
            with open(source, "w") as out:
                out.write(head + " " + use + "\n" + tail)
            if os.path.exists(obj):
                os.remove(obj)
            run = subprocess.run([vekt, *options, source, "-o", obj], capture_output=True, text=True)
            messages = re.sub(r'\["[^"]*"', '["case"', run.stderr).strip().replace("\n", " / ") or "none"
            written = "text %s | records %s" % (text_bytes(obj), records(obj)) if os.path.exists(obj) else "no object"
            print("%s: %s: status %d | %s | %s" % (name, use, run.returncode, written, messages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
