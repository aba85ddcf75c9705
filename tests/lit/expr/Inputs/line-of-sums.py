"""Writes a chain E of sums whose links add snapshots of two chains, F over weak pairs of
sections .s1 to .s8 and G over weak pairs of .text, and bring back one section's global
label at a time, then the next.

usage: line-of-sums.py LINK...
  .text: TB, GB, then weak pairs Vk, Wk (k 1 to 4); .sm (m 0 to 8): weak SVm, then two
  bytes on SWm, then the global Am.
  Fk .EQU F(k-1)+SVk-SWk from F0 .EQU TB; Gk .EQU G(k-1)+Vk-Wk from G0 .EQU GB;
  E0 .EQU A0, and each LINK a link Ei .EQU E(i-1)LINK with a word of it.
"""
import sys

out = [' .sdecl ".text",code', ' .sect ".text"', 'TB: nop', 'GB: nop', ' .weak V1,V2,V3,V4,W1,W2,W3,W4']
for k in range(1, 5):
    out += [f'V{k}: nop', f'W{k}: nop']
for m in range(0, 9):
    out += [f' .sdecl ".s{m}",code', f' .sect ".s{m}"', f' .weak SV{m},SW{m}', f' .global A{m}',
            f'SV{m}: nop', ' nop', f'SW{m}: nop', f'A{m}: nop']
out += [' .sdecl ".d",data', ' .sect ".d"', 'F0 .EQU TB', 'G0 .EQU GB', 'E0 .EQU A0']
out += [f'F{k} .EQU F{k - 1}+SV{k}-SW{k}' for k in range(1, 9)]
out += [f'G{k} .EQU G{k - 1}+V{k}-W{k}' for k in range(1, 5)]
for i, link in enumerate(sys.argv[1:], 1):
    out += [f'E{i} .EQU E{i - 1}{link}', f' .word E{i}']
print('\n'.join(out))
