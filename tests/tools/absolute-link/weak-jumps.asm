; Defined weak labels of a placed section, used where each has a form in a relocatable
; object: a jump and a word to a label less a distance of weak labels (L1 less 2, or
; the label's place where the distance pairs it off), and a distance whose large
; coefficients cancel. The relocatable object must hold each, linked as the -a file.
	.SDECL ".text",CODE AT 0x1000
	.SDECL ".data",DATA AT 0x2000
	.WEAK L1
	.SECT ".text"
	nop
L1:	nop
L2:	nop
L3:	nop
L1_end:
	j L3-(L1_end-L1)
	call L3-(L1_end-L1)
	loop a2,L3-(L1_end-L1)
	.SECT ".data"
	.WORD L3-(L1_end-L1)
	.WORD L1_end*0x8000000000000000-L1*0x8000000000000000+L3
