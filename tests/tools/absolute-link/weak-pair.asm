; Two defined weak labels of a placed section in one word: each stays a reference in a
; relocatable object, which cannot hold two (E139), while the -a file, where they are
; places, holds their sum. The absolute-link check counts the source as refused by
; design and does not link it.
	.SDECL ".text",CODE AT 0x1000
	.WEAK wl,wl2
	.SECT ".text"
	nop
wl:	nop
wl2:	nop
	.WORD wl+wl2
