; Weak equates and weak aliases of labels of sections placed at no address, and weak
; equates of weak labels, placed or not, each used where a record can carry it: every
; record of one names it, so that another module's definition of the name moves every
; use, as it moves a use of a weak label.
	.sdecl ".text.u",code
	.sdecl ".data.p",data AT 0x100
	.sdecl ".text.p",code AT 0x3000
	.sdecl ".data.u",data
	.weak W,A,wl,WW,wpl,WP
	.sect ".data.p"
	.word 0
plab:	.word 0
	.sect ".text.p"
	nop
wpl:	nop
	nop
WP	.EQU wpl+2
	.sect ".text.u"
	nop
lab:	nop
wl:	nop
lab2:	nop
W	.EQU lab+2
A	.ALIAS lab
WW	.EQU wl+2
E1	.EQU W+4
E2	.EQU A
	j W
	call A
	ja W
	j WW
	jne d15,#0,E1
	loop a2,W
	movh.a a2,#@his(W)
	lea a2,[a2]@los(W)
	addi d1,d1,#@los(A)
	call WP
	.sect ".data.u"
	.word W
	.word W+(lab2-lab2)
	.word (W-lab)+lab
	.word A
	.word A+8
	.word WW
	.word WW-4
	.word E1
	.word E2
	.word WP
	.word WP+(lab2-lab)
