#!/usr/bin/env python3
"""Three chains E of N links from the global label G in .tw, each adding at every link
the latest snapshot of its own chain F of weak pairs of .tw: F_k adds the pair of link
k in the order the chain names, so that each snapshot holds the chain's pairs before
it once more. A: each pair w then v (the term leaves at the last pair's w, which the
last snapshot alone holds, and its v brings it back); B: v then w (it never leaves);
C: v then w but w then v at link 9 (that pair, taken as many times as the snapshots
from link 9 hold it, takes the term below 0 and back, never to 0)."""
import sys

n = int(sys.argv[1])
out = [' .sdecl ".tw",code\n .sect ".tw"\n .global G\nTB: nop\nG: nop\n']
for k in range(1, n + 1):
    out.append(" .weak W%d,V%d\nW%d: nop\nV%d: nop\n" % (k, k, k, k))
out.append(' .sdecl ".data",data\n .sect ".data"\n')
for chain in "ABC":
    out.append("%sE0 .EQU G\n%sF0 .EQU TB\n" % (chain, chain))
    for k in range(1, n + 1):
        leaves = chain == "A" or (chain == "C" and k == 9)
        pair = "-W%d+V%d" % (k, k) if leaves else "+V%d-W%d" % (k, k)
        out.append("%sF%d .EQU %sF%d%s\n" % (chain, k, chain, k - 1, pair))
        out.append("%sE%d .EQU %sE%d+(%sF%d-TB)\n" % (chain, k, chain, k - 1, chain, k))
    out.append(" .word %sE%d\n" % (chain, n))
sys.stdout.write("".join(out))
