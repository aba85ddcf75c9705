; A source whose relocatable object is linked like data.asm, but whose first data word
; names no weak label: the stand-in vekt-refuses-relocatable.py refuses both, and the
; check must name both, whatever the refused line names.
	.SDECL ".d",DATA AT 0x100
	.SECT ".d"
lab:	.WORD 1
	.WORD lab+2
