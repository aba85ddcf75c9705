# Writes a chain whose links each add another chain's value whole:
#   F<i> .EQU F<i-1>+V<i>-W<i>   (weak pairs of .tw, or W<i>-A<i>: a weak label less a plain one)
#   E<i> .EQU E<i-1>+(F<i>-TB)
# from START (base: a global label of .text; lone: a global weak label of .tl; x: an
# external), with .word E<i> at every link or only at the last. With "own", each link of
# E also adds Q<i>-Z<i>, a plain label of .text less a weak one: the section of base
# grows link by link while its weak labels fall.
import sys

links = int(sys.argv[1])
kind = sys.argv[2]    # pair | plain
start = sys.argv[3]   # base | lone | x
every = sys.argv[4] == "each"
own = len(sys.argv) > 5 and sys.argv[5] == "own"
out = [' .sdecl ".text",code', ' .sdecl ".tw",code', ' .sdecl ".tl",code', ' .sdecl ".d",data',
       ' .global base,lone', ' .extern x', ' .sect ".tl"', ' .weak lone', 'lone: nop', ' .sect ".tw"', 'TB: nop']
for i in range(1, links + 1):
    out += [" .weak W%d,V%d" % (i, i), "W%d: nop" % i, "V%d: nop" % i, "A%d: nop" % i]
out += [' .sect ".text"', "base: nop"]
if own:
    for i in range(1, links + 1):
        out += [" .weak Z%d" % i, "Z%d: nop" % i, "Q%d: nop" % i]
out += [' .sect ".d"', "E0 .EQU %s" % start, "F0 .EQU TB"]
for i in range(1, links + 1):
    added = "V%d-W%d" % (i, i) if kind == "pair" else "W%d-A%d" % (i, i)
    taken = "+Q%d-Z%d" % (i, i) if own else ""
    out += ["F%d .EQU F%d+%s" % (i, i - 1, added), "E%d .EQU E%d+(F%d-TB)%s" % (i, i - 1, i, taken)]
    if every or i == links:
        out.append(" .word E%d" % i)
print("\n".join(out))
