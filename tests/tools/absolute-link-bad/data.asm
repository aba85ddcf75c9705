; A source whose absolute file is its relocatable object linked, but for the changes
; that the stand-in vekt-placed-wrong.py makes. The weak label keeps relocations in
; the relocatable object that the absolute file resolves.
	.SDECL ".d",DATA AT 0x100
	.SDECL ".e",DATA AT 0x200
	.WEAK g
	.SECT ".d"
g:	.WORD 1
	.WORD g+2
	.SECT ".e"
	.WORD g
