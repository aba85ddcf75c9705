"""Writes a source whose words name G's section through chains that add a snapshot of
another chain at each link, the label that brings G's term back lying at different links.

usage: snapshot-witness.py N
  .text: nop, the global label G at 2, then N weak pairs Ui, Vi (Ui at 4i, Vi 2 further);
  .tw: TB, then N weak pairs Xi, Yi, 2 bytes apart; F0 .EQU TB, Fi .EQU F(i-1)+Yi-Xi.
  Each chain adds Fi-TB (a number, 2i, kept whole as a part) at each link, from G:
    A  leaves at the first link (-U1) and comes back only at the last (+VN)
    B  +Vi-Ui at each link: the term is 1 and 2 before the labels, never 0
    C  leaves at the first link (-U1), comes back at the 12th (+V12), then +Vi-Ui
  One word of each chain's last link in .data, and a word of each link of A in .uses.
"""
import sys

n = int(sys.argv[1])
out = [' .sdecl ".text",code', ' .sdecl ".tw",code', ' .sdecl ".data",data', ' .sdecl ".uses",data',
       ' .sect ".text"', ' .global G', ' nop', 'G: nop']
for i in range(1, n + 1):
    out += [f' .weak U{i},V{i}', f'U{i}: nop', f'V{i}: nop']
out += [' .sect ".tw"', 'TB: nop']
for i in range(1, n + 1):
    out += [f' .weak X{i},Y{i}', f'X{i}: nop', f'Y{i}: nop']
out += ['F0 .EQU TB'] + [f'F{i} .EQU F{i - 1}+Y{i}-X{i}' for i in range(1, n + 1)]


def own(name, i):
    if name == 'A':
        return '-U1' if i == 1 else f'+V{n}' if i == n else ''
    if name == 'B':
        return f'+V{i}-U{i}'
    return '-U1' if i == 1 else '+V12' if i == 12 else f'+V{i}-U{i}' if i > 12 else ''


for name in 'ABC':
    out.append(f'{name}0 .EQU G')
    for i in range(1, n + 1):
        out.append(f'{name}{i} .EQU {name}{i - 1}+(F{i}-TB){own(name, i)}')
        if name == 'A':
            out += [' .sect ".uses"', f' .word {name}{i}']
out += [' .sect ".data"'] + [f' .word {name}{n}' for name in 'ABC']
print('\n'.join(out))
