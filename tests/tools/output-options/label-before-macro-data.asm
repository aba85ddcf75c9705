; A label right before a macro call whose expansion starts with data precedes that
; data, as "L1: .WORD 1" does: an OBJECT with and without -g and -l. The node that
; line information and the list file keep for the call must not change its type.
mac	.MACRO
	.WORD 1
	.ENDM
	.SDECL ".t",CODE
	.SECT ".t"
	.GLOBAL L1
L1:
	mac
	nop
