; Weak names of sections placed at addresses, each used where a record can carry it: a
; weak label, a weak equate and a weak alias of a label, weak equates of a number and
; of a label of another placed section, and equates and sums of them. Each weak name
; stays a reference to itself, which another module may define instead; a distance of
; the weak label to another label of its section is its place.
	.sdecl ".text.p",code AT 0x3000
	.sdecl ".data.p",data AT 0x100
	.sdecl ".data.q",data AT 0x4000
	.weak wl,W,A,N,P2
	.sect ".data.p"
	.word 0
plab:	.word 0
	.sect ".text.p"
	nop
lab:	nop
wl:	nop
lab2:	nop
W	.EQU lab+2
A	.ALIAS lab
N	.EQU 0x40
P2	.EQU plab+2
E1	.EQU W+4
E2	.EQU A
	j W
	call A
	jl wl
	ja W
	calla P2
	jne d15,#0,E1
	loop a2,W
	movh.a a2,#@his(W)
	lea a2,[a2]@los(W)
	addi d1,d1,#@los(P2)
	movh.a a2,#@his(N)
	mov.u d1,#(lab2-wl)&0xffff
	.sect ".data.q"
	.word W
	.word W+(lab2-lab2)
	.word (W-lab)+lab
	.word A
	.word A+8
	.word N
	.word N-4
	.word P2
	.word E1
	.word E2
	.word wl+4
	.word wl-lab+lab2
	.word lab2-wl
	.word wl-lab
