"""Writes a source whose words are one value spelled with long sums written in place:
80 externals less two of them, negated and added back, around G - U + V of .text (G
global, U and V weak). Past the first terms the sums find theirs through an index; the
terms cancel inline and past the first four, and a negated sum keeps its empty places."""
xs = ["X%d" % i for i in range(1, 81)]
s = "+".join(xs) + "-X5-X60"
print(' .sdecl ".text",code\n .sect ".text"\n .extern ' + ",".join(xs))
print(" .global G\n .weak U,V\n nop\nG: nop\nU: nop\nV: nop")
print(' .sdecl ".d",data\n .sect ".d"')
print(" .word -(%s)+%s+G-U+V" % (s, s))
print(" .word %s+G-U+V-(%s)" % (s, s))
print(" .word G-(%s)-U+%s+V" % (s, s))
print("L .EQU -(%s)" % s)
print(" .word L+G-U+V+(%s)" % s)
