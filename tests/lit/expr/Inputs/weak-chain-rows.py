"""Chains in .text whose links each add the distance of two labels of which one or both
are weak, the labels lying in .text, in another section or in another section placed
at an address, each link used by a word beside it, a word in a third section or a jump.
Each use must assemble as the same use written with the value the chain comes to
(base plus or minus two per link): the same status, section bytes and relocation
records. Past 32 links a use reads the weak rule's sums kept with the chain's terms.

    weak-chain-rows.py VEKT WORKDIR LINKS
"""
import os
import subprocess
import sys

vekt, work, links = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(work, exist_ok=True)


def source(where, pair, use, written):
    decl = {"same": "", "other": ' .sdecl ".tw",code\n', "placed": ' .sdecl ".tw",code AT 0x80001000\n'}[where]
    labels = []
    for i in range(1, links):
        if pair == "weak":
            labels.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i))
        else:
            labels.append(" .weak W%d\nW%d: nop\nA%d: nop\n" % (i, i, i))
    step = "V%d-W%d" if pair == "weak" else "W%d-A%d"
    sign = 1 if pair == "weak" else -1
    out = [' .sdecl ".text",code\n', decl, ' .sdecl ".d",data\n']
    if where != "same":
        out += [' .sect ".tw"\n'] + labels
    out.append(' .sect ".text"\nbase: nop\nE0 .EQU base\n')
    for i in range(1, links):
        if where == "same":
            out.append(labels[i - 1])
        out.append("E%d .EQU E%d+%s\n" % (i, i - 1, step % (i, i)))
        value = "E%d" % i if not written else "base%+d" % (2 * i * sign)
        if where == "same" and pair == "plain" and i == 1:
            # base + W1 - A1 takes W1 once against no other label of its section (base and
            # A1 cancel): W1 stays a reference of its own, as W1-4.
            value = "W1-4" if written else value
        if use == "word":
            out.append(" .word %s\n" % value)
        elif use == "jump":
            out.append(" j %s\n" % value)
        else:
            out.append(' .sect ".d"\n .word %s\n .sect ".text"\n' % value)
    return "".join(out)


def outcome(name, text):
    path = os.path.join(work, name)
    with open(path + ".asm", "w") as out:
        out.write(text)
    run = subprocess.run([vekt, name + ".asm", "-o", name + ".o"], cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        return "status %d: %s" % (run.returncode, run.stderr)
    dump = subprocess.run(["llvm-readelf", "-r", "-x", ".text", "-x", ".d", name + ".o"], cwd=work,
                          capture_output=True, text=True).stdout
    # Offsets of the relocation sections differ with the symbol table, not with the uses.
    return "\n".join(line for line in dump.splitlines() if "at offset" not in line)


cases = differ = 0
for where in ("same", "other", "placed"):
    for pair in ("weak", "plain"):
        for use in ("word", "data", "jump"):
            row = "%s-%s-%s" % (where, pair, use)
            chained = outcome(row, source(where, pair, use, False))
            written = outcome(row + "-written", source(where, pair, use, True))
            cases += 1
            if chained != written or chained.startswith("status"):
                differ += 1
                print("differs: %s\n%s\n---\n%s" % (row, chained[:2000], written[:2000]))
print("%d cases, %d differ" % (cases, differ))
