"""Writes a source whose words name G's section through chains of weak labels, the label
that brings G's term back to the sum lying at different places of each chain.

usage: weak-return-late.py N [every|late]
  .text: nop, the global label G at 2, then N weak pairs Ui, Vi (Ui at 4i, Vi 2 further);
  .tw: N weak pairs Xi, Yi, 2 bytes apart: Yi - Xi is a number, 2.
  In .data, one word of the last link of each chain, from A0 .EQU G (B0, M0, I0 alike):
    A  leaves at A1 (-U1), links of .tw pairs, comes back at the last link (+VN)
    B  -2*U1, then +2*Vi-2*Ui: the term is -1 or 1 before each label and 0 only
       before VN, at the last link (+UN+VN)
    M  M0 .EQU G+0x100, links of .tw pairs, leaves at the 11th (-U11), comes back at
       the 12th (+2*V12), then -Ui+Vi (2 and 1 before them), ends at -UN
    I  leaves and comes back at the first link (-U1+V1), then +2*Vi-2*Ui (1 and 3)
  With `every`, a word of each link of A and I in .uses as well (each is a number or
  one label's section plus a number), so that each link's use goes on from the sums
  the one before kept.
  With `late`, each link also adds a long value that comes to nothing (T .EQU T+Yi-Xi
  taken away from itself), so that the chains are sums of parts, and words in .late
  after the chains hold expressions over each chain's last link: plus a number, negated
  twice, taken from a number twice, plus and minus G, through an equate, and G added to
  a sum of parts that took it away; and each plus a number as the high half of an
  address operand.
"""
import sys

n = int(sys.argv[1])
every = len(sys.argv) > 2 and sys.argv[2] == 'every'
late = len(sys.argv) > 2 and sys.argv[2] == 'late'
out = [' .sdecl ".text",code', ' .sdecl ".tw",code', ' .sdecl ".data",data', ' .sdecl ".uses",data',
       ' .sect ".text"', ' .global G', ' nop', 'G: nop']
for i in range(1, n + 1):
    out += [f' .weak U{i},V{i}', f'U{i}: nop', f'V{i}: nop']
out += [' .sect ".tw"']
for i in range(1, n + 1):
    out += [f' .weak X{i},Y{i}', f'X{i}: nop', f'Y{i}: nop']


def pair(i):
    return f'+Y{i}-X{i}'


def links(name, start, part):
    lines = [f'{name}0 .EQU {start}']
    for i in range(1, n + 1):
        nothing = f'+(T{i}-T{i})' if late else ''
        lines.append(f'{name}{i} .EQU {name}{i - 1}{part(i)}{nothing}')
        if every and name in 'AI':
            lines += [' .sect ".uses"', f' .word {name}{i}']
    return lines


if late:
    out += ['T0 .EQU 0'] + [f'T{i} .EQU T{i - 1}{pair(i)}' for i in range(1, n + 1)]
chains = [
    ('A', 'G', lambda i: f'-U{i}' if i == 1 else f'+V{i}' if i == n else pair(i)),
    ('B', 'G', lambda i: f'-2*U{i}' if i == 1 else f'+U{i}+V{i}' if i == n else f'+2*V{i}-2*U{i}'),
    ('M', 'G+0x100', lambda i: pair(i) if i <= 10 else f'-U{i}' if i in (11, n) else f'+2*V{i}' if i == 12
     else f'-U{i}+V{i}'),
    ('I', 'G', lambda i: f'-U{i}+V{i}' if i == 1 else f'+2*V{i}-2*U{i}'),
]
for name, start, part in chains:
    out += links(name, start, part)
out += [' .sect ".data"'] + [f' .word {name}{n}' for name, _, _ in chains]
if late:
    out += [' .sdecl ".late",data', ' .sect ".late"']
    for name, _, _ in chains:
        last = f'{name}{n}'
        out += [f' .word {last}+4', f' .word -(-{last})', f' .word 4-(4-{last})', f' .word {last}+G-G',
                f'{name}P .EQU {last}+8', f' .word {name}P',
                f'{name}Q .EQU {last}-G+(T{n}-T{n})', f' .word {name}Q+G']
    out += [' .sdecl ".code",code', ' .sect ".code"'] + [f' movh.a a1,#@his({name}{n}+4)' for name, _, _ in chains]
print('\n'.join(out))
