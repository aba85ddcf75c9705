"""A chain whose links each add another chain's value whole, over a new section per link:
F<i> .EQU F<i-1>+V<i>-W<i> (a weak pair of section .s<i>), E<i> .EQU E<i-1>+(F<i>-TB),
.word E<i> at each link. With `unfold`, link UNFOLD also adds A<k>-base (A<k> a plain label of
section .s<k>, k = UNFOLD/2; or LABEL<k>, V or W for a weak label of it): from there on the
record is on .s<k> or that weak label, whose section's weak pair every later link adds again."""
import sys

links = int(sys.argv[1])
unfold = int(sys.argv[2]) if len(sys.argv) > 2 else 0
label = sys.argv[3] if len(sys.argv) > 3 else 'A'
out = [' .sdecl ".text",code', ' .sect ".text"', 'base: nop', 'TB: nop']
for i in range(1, links + 1):
    out += [' .sdecl ".s%d",code' % i, ' .sect ".s%d"' % i, ' .weak V%d,W%d' % (i, i),
            'V%d: nop' % i, ' nop', 'W%d: nop' % i, 'A%d: nop' % i]
out += [' .sdecl ".d",data', ' .sect ".d"', 'E0 .EQU base', 'F0 .EQU TB']
for i in range(1, links + 1):
    out.append('F%d .EQU F%d+V%d-W%d' % (i, i - 1, i, i))
    extra = '+(%s%d-base)' % (label, unfold // 2) if i == unfold else ''
    out.append('E%d .EQU E%d+(F%d-TB)%s' % (i, i - 1, i, extra))
    out.append(' .word E%d' % i)
print('\n'.join(out))
