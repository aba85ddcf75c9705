#!/usr/bin/env python3
"""A chain E of N links adding at each link the latest snapshot of a chain F and an
earlier one, over a section of their own per pair of weak labels; at every even link i
the section of link i/2 is brought back by text whose term comes to 0 after one of the
section's labels only when that label is taken exactly as many times as the snapshots
reaching it (T), and the record then names the section; taken any other number of
times, the term never comes to 0 and the record names the global label the term came
with. The link after takes that text back out, so that one section holds the term.

lag: F_k adds -W_k+V_k of section k; E_i adds F_i and F_(i-3), and brings section m
     back with T*G_m + (1-T)*Y_m, T = the snapshots reaching W_m.
split: section m's labels come over two links of F (-W_m+B_m, then +V_m-Z_m); E_i adds
     F_(2i) and F_(2i-5), which ends between the two, so that W_m is taken once more
     than V_m; section m comes back with -T*A_m + (1+T)*Y_m, T = the snapshots reaching
     V_m."""
import sys

n = int(sys.argv[1])
shape = sys.argv[2]
out = [' .sdecl ".text",code\n .sect ".text"\nTB: nop\n']
for m in range(n + 1):
    out.append(' .sdecl ".s%d",code\n .sect ".s%d"\n' % (m, m))
    if shape == "lag":
        out.append(" .weak V%d,W%d,Y%d\n .global G%d\nV%d: nop\n nop\nW%d: nop\nG%d: nop\nY%d: nop\n" % ((m,) * 8))
    else:
        out.append(" .weak W%d,V%d,Y%d,Z%d\n .global A%d,B%d\n" % ((m,) * 6))
        out.append("W%d: nop\nB%d: nop\nV%d: nop\nZ%d: nop\nA%d: nop\nY%d: nop\n" % ((m,) * 6))
out.append(' .sdecl ".d",data\n .sect ".d"\nE0 .EQU 0\nF0 .EQU TB\n')


def brought(i, m, sign):
    later = i - m + 1
    if shape == "lag":
        t = later + max(0, i - 3 - m + 1)
        return "%s(%d)*G%d%s(%d)*Y%d" % (sign, t, m, sign, 1 - t, m)
    t = later + max(0, i - m - 2)
    return "%s(%d)*A%d%s(%d)*Y%d" % (sign, -t, m, sign, 1 + t, m)


if shape == "split":
    for j in range(1, 2 * n + 1):
        m = (j + 1) // 2
        pair = "-W%d+B%d" % (m, m) if j % 2 else "+V%d-Z%d" % (m, m)
        out.append("F%d .EQU F%d%s\n" % (j, j - 1, pair))
for i in range(1, n + 1):
    if shape == "lag":
        out.append("F%d .EQU F%d-W%d+V%d\n" % (i, i - 1, i, i))
        later, earlier = i, max(0, i - 3)
    else:
        later, earlier = 2 * i, max(0, 2 * i - 5)
    back = ""
    if i % 2 == 0 and i >= 4:
        back = brought(i, i // 2, "+")
        if i >= 6:
            back += brought(i - 2, i // 2 - 1, "-")
    out.append("E%d .EQU E%d+(F%d-TB)+(F%d-TB)%s\n .word E%d\n" % (i, i - 1, later, earlier, back, i))
print("".join(out))
