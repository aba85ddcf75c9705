; An odd target is E287 for every jump, whatever its distance, on every core, and no
; range error stands beside it: the 16-bit jumps, among them the jeq and jne on d15 whose
; TC1.6 forms also take a number as the displacement, the 32-bit ones, the jump of two
; sizes, and the generic jumps (E294 with it). The target is a label of a section placed at
; no address, a placed label, a number and an equate, near and far. A jump none of whose
; forms fits takes no room, so each block's jumps all stand at its start.
; RUN: not %vekt --core=tc1.3 --error-limit=0 %s -o %t.o 2>&1 | FileCheck %s --match-full-lines
; RUN: not %vekt --core=tc1.3.1 --error-limit=0 %s -o %t.o 2>&1 | FileCheck %s --match-full-lines
; RUN: not %vekt --core=tc1.6 --error-limit=0 %s -o %t.o 2>&1 | FileCheck %s --match-full-lines
; RUN: not %vekt --core=tc1.6.x --error-limit=0 %s -o %t.o 2>&1 | FileCheck %s --match-full-lines

en	.equ	0x8021
ep	.equ	pn+2

; A label of a section placed at no address, 9 bytes ahead: in reach of every form.
	.sdecl ".text.un",code
	.sect ".text.un"
	jeq16 d15,#1,un
; CHECK: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j un
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,un
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,un
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	.space 9
un:

; The same 40001 bytes ahead: beyond every field but the 24-bit one's.
	.sdecl ".text.uf",code
	.sect ".text.uf"
	jeq16 d15,#1,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j uf
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,uf
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,uf
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	.space 40001
uf:

; A label of a section placed at an address, 9 bytes ahead.
	.sdecl ".text.pn",code AT 0x2000
	.sect ".text.pn"
	jeq16 d15,#1,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j pn
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,pn
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,pn
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	.space 9
pn:

; A label 301 bytes behind: beyond every 16-bit field.
	.sdecl ".text.pb",code AT 0x4000
	.sect ".text.pb"
	.byte 0
pb:	.space 301
	jeq16 d15,#1,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j pb
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,pb
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,pb
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction

; Numbers as the address: 17 bytes ahead, 273 (beyond the 8-bit field) and 16 MB and 17
; (beyond the 24-bit one).
	.sdecl ".text.nn",code AT 0x6000
	.sect ".text.nn"
	jeq16 d15,#1,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j 0x6011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,0x6011
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,0x6011
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jeq16 d15,#1,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j 0x6111
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,0x6111
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,0x6111
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jeq16 d15,#1,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j 0x1006011
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,0x1006011
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,0x1006011
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction

; Equates: of a number 33 bytes ahead, and of the placed label above plus 2, which a
; generic jump reaches with its expansion, whose j then tells the odd target.
	.sdecl ".text.en",code AT 0x8000
	.sect ".text.en"
	jeq16 d15,#1,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j en
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,en
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jz.a a2,en
; CHECK-NEXT: vekt E294: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-2]]] incompatible expression for instruction
	jeq16 d15,#1,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jne16 d15,d2,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16 d15,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16 d3,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j16 ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz16.a a2,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jnz16.t d15:3,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq32 d1,#1,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jlt32.u d1,d2,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j32 ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	j ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jeq d15,#1,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
	jz.a a2,ep
; CHECK-NEXT: vekt E287: ["{{.*}}jump-odd-target.asm" [[#@LINE-1]]] incompatible expression for instruction
; CHECK-NOT: {{.}}
