"""Writes a source with a .SET counter that adds different terms at each update.

usage: set-distinct-terms.py SHAPE N [ARGS...]
  sizes N BIG USES   a size table: functions f1..fN in .text, each `nop`, a jump
                     `jeq d15,#0,fi_e` that relaxes where the function is long, `add`,
                     and for the functions listed in BIG (comma-separated) 40 bytes of
                     .space; then in .data TOTAL .SET 0, TOTAL .SET TOTAL+(fi_e-fi) for
                     each i, a `.word TOTAL` after each update listed in USES and one at
                     the end
  weak N FORM [TAIL] weak pairs Wi, Vi in .tw and a label TL in .text; P .SET TL, then
                     P .SET P+Vi-Wi for each i and `.word P<TAIL>` (FORM set), or the
                     same sum through equates E_i .EQU E_(i-1)+Vi-Wi (FORM equ), or
                     written out in the word (FORM inplace)
  jump N FORM        labels ai, bi 2 bytes apart after base in .text; P .SET base, then
                     P .SET P+(bi-ai) for each i (FORM set) and two generic jumps
                     `jeq d0,#3,P` 40000 bytes apart, the second expanded; or the jumps
                     to base+2N written out (FORM number)
  labels N EVERY     N+1 labels in .data, Li: .half 0; in .sizes TOTAL .SET
                     TOTAL+(L(i+1)-Li) for each i and a `.word TOTAL` after every EVERY
                     updates and at the end
  plain N FORM       plain labels Wi, Vi in .tw and TL in .text; in .data T .SET TL,
                     then T .SET T+Vi-Wi and `.word T` for each i (FORM set), or the
                     same through equates Ei .EQU E(i-1)+Vi-Wi, `.word Ei` (FORM equ)
  mix N FORM         weak Vi, Wi and a plain Ai in .tp, placed at 0x1000, and TL in
                     .text; the links alternate +Vi-Wi (odd i) and +Wi-Ai (even i), a
                     `.word` after each, as a counter (set) or through equates (equ)
  product N FORM     weak pairs Wi, Vi in .tw, TL, L1, L2 in .text; the links alternate
                     +Vi-Wi (odd i) and +(L2-L1)*2 (even i), one `.word` at the end, as
                     a counter (set) or through equates (equ)
  weakjump N FORM    weak pairs Wi, Vi in .tw, base in .text; P .SET base, then
                     P .SET P+Vi-Wi for each i (FORM set), and two generic jumps
                     `jeq d0,#3,P` 40000 bytes apart, the second expanded; or the jumps
                     to base+2N written out (FORM number)
  bases N            in .text after L1, L2: counters from the location counter (A .SET *,
                     B .SET *-*, then +1 at each update) and from *-L1, L2 and 0 (C, D,
                     E, then +(L1-L1)+2), each updated N times, and `.word A,B,C,D,E`
"""
import sys


def sizes(n, big, uses):
    out = [' .sdecl ".text",code\n .sect ".text"\n']
    for i in range(1, n + 1):
        out.append("f%d: nop\n jeq d15,#0,f%d_e\n add d1,d2,d3\n" % (i, i))
        if i in big:
            out.append(" .space 40\n")
        out.append("f%d_e: ret\n" % i)
    out.append(' .sdecl ".data",data\n .sect ".data"\nTOTAL .SET 0\n')
    for i in range(1, n + 1):
        out.append("TOTAL .SET TOTAL+(f%d_e-f%d)\n" % (i, i))
        if i in uses:
            out.append(" .word TOTAL\n")
    out.append(" .word TOTAL\n")
    return out


def weak_pairs(n):
    """Weak pairs Wi, Vi in .tw."""
    out = [' .sdecl ".tw",code\n .sect ".tw"\n']
    out.extend(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (i, i, i, i) for i in range(1, n + 1))
    return out


def counter_jumps(n, form, step):
    """P .SET base, then P .SET P<step> for each i (FORM set; `step` names i twice), and
    two generic jumps `jeq d0,#3,P` 40000 bytes apart; or the jumps to base+2N written
    out (FORM number)."""
    out = []
    if form == "set":
        out.append("P .SET base\n")
        out.extend("P .SET P%s\n" % (step % (i, i)) for i in range(1, n + 1))
        target = "P"
    else:
        target = "base+%d" % (2 * n)
    out.append(" jeq d0,#3,%s\n .space 40000\n jeq d0,#3,%s\n" % (target, target))
    return out


def weak(n, form, tail):
    out = [' .sdecl ".text",code\n .sect ".text"\nTL: nop\n']
    out.extend(weak_pairs(n))
    out.append(' .sdecl ".data",data\n .sect ".data"\n')
    if form == "set":
        out.append("P .SET TL\n")
        out.extend("P .SET P+V%d-W%d\n" % (i, i) for i in range(1, n + 1))
        out.append(" .word P%s\n" % tail)
    elif form == "equ":
        out.append("E0 .EQU TL\n")
        out.extend("E%d .EQU E%d+V%d-W%d\n" % (i, i - 1, i, i) for i in range(1, n + 1))
        out.append(" .word E%d%s\n" % (n, tail))
    else:
        out.append(" .word TL%s%s\n" % ("".join("+V%d-W%d" % (i, i) for i in range(1, n + 1)), tail))
    return out


def labels(n, every):
    out = [' .sdecl ".data",data\n .sect ".data"\n']
    out.extend("L%d: .half 0\n" % i for i in range(n + 1))
    out.append(' .sdecl ".sizes",data\n .sect ".sizes"\nTOTAL .SET 0\n')
    for i in range(n):
        out.append("TOTAL .SET TOTAL+(L%d-L%d)\n" % (i + 1, i))
        if (i + 1) % every == 0:
            out.append(" .word TOTAL\n")
    out.append(" .word TOTAL\n")
    return out


def jump(n, form):
    out = [' .sdecl ".text",code\n .sect ".text"\nbase: nop\n']
    out.extend("a%d: nop\nb%d: nop\n" % (i, i) for i in range(1, n + 1))
    return out + counter_jumps(n, form, "+(b%d-a%d)")


def chain(first, links, form, use_each, name):
    """The links as a .SET counter `name` (set) or an equate chain (equ)."""
    out = []
    if form == "set":
        out.append("%s .SET %s\n" % (name, first))
        for link in links:
            out.append("%s .SET %s%s\n" % (name, name, link))
            if use_each:
                out.append(" .word %s\n" % name)
        if not use_each:
            out.append(" .word %s\n" % name)
    else:
        out.append("E0 .EQU %s\n" % first)
        for i, link in enumerate(links, 1):
            out.append("E%d .EQU E%d%s\n" % (i, i - 1, link))
            if use_each:
                out.append(" .word E%d\n" % i)
        if not use_each:
            out.append(" .word E%d\n" % len(links))
    return out


def plain(n, form):
    out = [' .sdecl ".tw",code\n .sect ".tw"\n']
    out.extend("W%d: nop\nV%d: nop\n" % (i, i) for i in range(1, n + 1))
    out.append(' .sdecl ".text",code\n .sect ".text"\nTL: nop\n .sdecl ".data",data\n .sect ".data"\n')
    out.extend(chain("TL", ["+V%d-W%d" % (i, i) for i in range(1, n + 1)], form, True, "T"))
    return out


def mix(n, form):
    out = [' .sdecl ".tp",code at 0x1000\n .sect ".tp"\n']
    out.extend(" .weak V%d,W%d\nV%d: nop\nW%d: nop\nA%d: nop\n" % (i, i, i, i, i) for i in range(1, n + 1))
    out.append(' .sdecl ".text",code\n .sect ".text"\nTL: nop\n .sdecl ".data",data\n .sect ".data"\n')
    links = ["+V%d-W%d" % (i, i) if i % 2 else "+W%d-A%d" % (i, i) for i in range(1, n + 1)]
    out.extend(chain("TL", links, form, True, "T"))
    return out


def product(n, form):
    out = weak_pairs(n)
    out.append(' .sdecl ".text",code\n .sect ".text"\nTL: nop\nL1: nop\nL2: nop\n')
    out.append(' .sdecl ".data",data\n .sect ".data"\n')
    links = ["+V%d-W%d" % (i, i) if i % 2 else "+(L2-L1)*2" for i in range(1, n + 1)]
    out.extend(chain("TL", links, form, False, "P"))
    return out


def weakjump(n, form):
    out = weak_pairs(n)
    out.append(' .sdecl ".text",code\n .sect ".text"\nbase: nop\n')
    return out + counter_jumps(n, form, "+V%d-W%d")


def bases(n):
    out = [' .sdecl ".text",code\n .sect ".text"\nL1: nop\nL2: nop\n']
    for name, first, step in (("A", "*", "+1"), ("B", "*-*", "+1"), ("C", "*-L1", "+(L1-L1)+2"),
                              ("D", "L2", "+(L1-L1)+2"), ("E", "0", "+(L1-L1)+2")):
        out.append("%s .SET %s\n" % (name, first))
        out.extend("%s .SET %s%s\n" % (name, name, step) for _ in range(n))
    out.append(" .word A,B,C,D,E\n")
    return out


def numbers(text):
    return set(int(x) for x in text.split(",") if x)


def main():
    shape, n = sys.argv[1], int(sys.argv[2])
    if shape == "sizes":
        out = sizes(n, numbers(sys.argv[3]), numbers(sys.argv[4]))
    elif shape == "jump":
        out = jump(n, sys.argv[3])
    elif shape == "weak":
        out = weak(n, sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else "")
    elif shape in ("plain", "mix", "product", "weakjump"):
        out = {"plain": plain, "mix": mix, "product": product, "weakjump": weakjump}[shape](n, sys.argv[3])
    elif shape == "bases":
        out = bases(n)
    else:
        out = labels(n, int(sys.argv[3]))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
