; A source whose relocatable object is linked like data.asm, but whose first data word
; names no weak label: the stand-in vekt-refuses-relocatable.py refuses it with nothing
; that an absolute file resolves by design.
	.SDECL ".d",DATA AT 0x100
	.SECT ".d"
lab:	.WORD 1
	.WORD lab+2
