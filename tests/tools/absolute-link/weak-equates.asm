; Equates of defined weak labels of a placed section, used in a section placed
; elsewhere: a distance through .EQU and .SET, and a weak and a global equate of a
; label plus a number. The relocatable object, linked, must be the -a file, symbols
; and their sections included.
	.SDECL ".text",CODE AT 0x1000
	.SDECL ".data",DATA AT 0x2000
	.WEAK L1,W
	.GLOBAL G
	.SECT ".text"
	nop
L1:	nop
L2:	nop
L3:	nop
L1_end:
	.SECT ".data"
	.WORD 0
E	.EQU L1_end-L1
S	.SET L1_end-L1
	.WORD L3-E
	.WORD L3-S
W	.EQU L2+2
G	.EQU L2+2
	.WORD W
	.WORD G
