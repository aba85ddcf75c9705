#!/usr/bin/env python3
"""Values that name one value twice at each update, used once.

shared-values.py SHAPE UPDATES USE
  his     P .SET X, then P .SET @his(P)+@his(P)
  and     P .SET X, then P .SET (P&P)+P
  divide  P .SET Y-X, then P .SET (P+P)/1
  string  S .EQU "ab", P .SET X+S, then P .SET P+P
  equates S .EQU "ab", E0 .EQU X+S, then Ei .EQU E(i-1)+E(i-1)
USE is word, byte, jump or movh; the use is the last line.
"""
import sys

shape, updates, use = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = [' .sdecl ".text",code', ' .sect ".text"', 'X: nop', 'Y: nop']
name = 'P'
if shape == 'his':
    lines += ['P .SET X'] + ['P .SET @his(P)+@his(P)'] * updates
elif shape == 'and':
    lines += ['P .SET X'] + ['P .SET (P&P)+P'] * updates
elif shape == 'divide':
    lines += ['P .SET Y-X'] + ['P .SET (P+P)/1'] * updates
elif shape == 'string':
    lines += ['S .EQU "ab"', 'P .SET X+S'] + ['P .SET P+P'] * updates
elif shape == 'equates':
    lines += ['S .EQU "ab"', 'E0 .EQU X+S']
    lines += ['E%d .EQU E%d+E%d' % (i, i - 1, i - 1) for i in range(1, updates + 1)]
    name = 'E%d' % updates
else:
    sys.exit('unknown shape ' + shape)
lines.append({'word': ' .word %s', 'byte': ' .byte %s', 'jump': ' j %s',
              'movh': ' movh d2,#@his(%s)'}[use] % name)
print('\n'.join(lines))
