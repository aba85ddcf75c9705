"""Writes a chain E of sums whose links add snapshots of CHAINS chains, each over weak
pairs of .text of its own, and bring back sections whose weak pairs the chains took.

usage: line-of-chains.py CHAINS LINK...
  .text: TB, then weak pairs Vk_j, Wk_j (k 1 to CHAINS, j 1 to 3); .sm (m 0 to
  CHAINS + 1): weak SVm, then two bytes on SWm, then the global Am.
  Ck_0 .EQU TB plus chain k's three pairs; Ck_1 .EQU Ck_0+SVk-SWk; C3_2 .EQU
  C3_1+SVn-SWn with n = CHAINS + 1, the pair of a section no other chain holds;
  E0 .EQU A0, and each LINK a link Ei .EQU E(i-1)LINK with a word of it.
"""
import sys

chains = int(sys.argv[1])
last = chains + 1
out = [' .sdecl ".text",code', ' .sect ".text"', 'TB: nop']
for k in range(1, chains + 1):
    for j in range(1, 4):
        out += [f' .weak V{k}_{j},W{k}_{j}', f'V{k}_{j}: nop', f'W{k}_{j}: nop']
for m in range(0, last + 1):
    out += [f' .sdecl ".s{m}",code', f' .sect ".s{m}"', f' .weak SV{m},SW{m}', f' .global A{m}',
            f'SV{m}: nop', ' nop', f'SW{m}: nop', f'A{m}: nop']
out += [' .sdecl ".d",data', ' .sect ".d"', 'E0 .EQU A0']
for k in range(1, chains + 1):
    pairs = ''.join(f'+V{k}_{j}-W{k}_{j}' for j in range(1, 4))
    out += [f'C{k}_0 .EQU TB{pairs}', f'C{k}_1 .EQU C{k}_0+SV{k}-SW{k}']
out += [f'C3_2 .EQU C3_1+SV{last}-SW{last}']
for i, link in enumerate(sys.argv[2:], 1):
    out += [f'E{i} .EQU E{i - 1}{link}', f' .word E{i}']
print('\n'.join(out))
