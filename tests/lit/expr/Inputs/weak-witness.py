"""Writes a source whose words each name one label's section through weak pairs of it.

usage: weak-witness.py N
  .text: nop, the global label G at 2, weak labels W1, W2 at 4 and 6, then N weak pairs
  Ui, Vi (2 bytes apart each); in .data, words of
    E  .EQU G-W1+W2+2           G's term leaves the sum at W1 and comes back at W2
    F  .EQU G+W2-W1+2           G's term never leaves the sum
    C_N, C_i .EQU C_(i-1)-Ui+Vi from C0 .EQU G: it leaves and comes back at each pair
    D_N, D_i .EQU D_(i-1)+Vi-Ui from D0 .EQU G: it never leaves
"""
import sys

n = int(sys.argv[1])
out = [' .sdecl ".text",code', ' .sdecl ".data",data', ' .sect ".text"', ' .global G', ' nop', 'G: nop',
       ' .weak W1,W2', 'W1: nop', 'W2: nop']
for i in range(1, n + 1):
    out += [f' .weak U{i},V{i}', f'U{i}: nop', f'V{i}: nop']
out += [' .sect ".data"', 'E .EQU G-W1+W2+2', ' .word E', 'F .EQU G+W2-W1+2', ' .word F', 'C0 .EQU G', 'D0 .EQU G']
for i in range(1, n + 1):
    out += [f'C{i} .EQU C{i - 1}-U{i}+V{i}', f'D{i} .EQU D{i - 1}+V{i}-U{i}']
out += [f' .word C{n}', f' .word D{n}']
print('\n'.join(out))
