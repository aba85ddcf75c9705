#!/usr/bin/env python3
"""Three chains E of N links from the global label G in .tw, each adding at every link
the latest snapshot of its own chain F of weak pairs of .tw: F_k adds the pair of link
k in the order the chain names, so that each snapshot holds the chain's pairs before
it once more. A: each pair w then v (the term leaves at the last pair's w, which the
last snapshot alone holds, and its v brings it back); B: v then w (it never leaves);
C: v then w but w then v at link 9 (that pair, taken as many times as the snapshots
from link 9 hold it, takes the term below 0 and back, never to 0). D: the pairs either
way at alternate links, v then w at the last, and link N-8 takes two weak labels and
adds two plain ones, so that every place before it stands twice the snapshots reaching
that link higher: the pair of link N-2*8-2, w then v, taken that many times and once
more, takes the term to 0 and brings it back. T: each pair w then v, the
snapshot taken twice at every other link."""
import sys

n = int(sys.argv[1])
out = [' .sdecl ".tw",code\n .sect ".tw"\n .global G\nTB: nop\nG: nop\n']
for k in range(1, n + 1):
    out.append(" .weak W%d,V%d,U%d\nW%d: nop\nV%d: nop\nU%d: nop\nQ%d: nop\n" % (k, k, k, k, k, k, k))
out.append(' .sdecl ".data",data\n .sect ".data"\n')
for chain in "ABCDT":
    out.append("%sE0 .EQU G\n%sF0 .EQU TB\n" % (chain, chain))
    for k in range(1, n + 1):
        leaves = chain in "AT" or (chain == "C" and k == 9) or (chain == "D" and k % 2 == 0 and k != n)
        pair = "-W%d+V%d" % (k, k) if leaves else "+V%d-W%d" % (k, k)
        if chain == "D" and k == n - 8:
            pair = "-W%d-U%d+Q%d+Q%d" % (k, k, k, k - 1)
        taken = "+2*(%sF%d-TB)" % (chain, k) if chain == "T" and k % 2 == 0 else "+(%sF%d-TB)" % (chain, k)
        out.append("%sF%d .EQU %sF%d%s\n" % (chain, k, chain, k - 1, pair))
        out.append("%sE%d .EQU %sE%d%s\n" % (chain, k, chain, k - 1, taken))
    out.append(" .word %sE%d\n" % (chain, n))
sys.stdout.write("".join(out))
