; An explicit 16-bit jeq or jne on d15 whose target it cannot reach is E219 at its line,
; with the reach of the core: 0 to 1E on TC1.3 and TC1.3.1, 0 to 3E on TC1.6 and TC1.6.X.
; Behind the jump no core reaches; 32 bytes ahead only the newer ones. So for a label of a
; section placed at no address, of a placed one, and for a number as the address.
; RUN: not %vekt --core=tc1.3 %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,OLD --match-full-lines
; RUN: not %vekt --core=tc1.3.1 %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,OLD --match-full-lines
; RUN: not %vekt --core=tc1.6 %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,NEW --match-full-lines
; RUN: not %vekt --core=tc1.6.x %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,NEW --match-full-lines
; An absolute file says the same.
; RUN: not %vekt --core=tc1.3 -a %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,OLD --match-full-lines
; RUN: not %vekt --core=tc1.6 -a %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,NEW --match-full-lines

	.sdecl ".text.u",code
	.sect ".text.u"
u0:	nop16
	jeq16 d15,#1,u0
; OLD: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	jne16 d15,d4,u1
; OLD-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
	.space 30
u1:	jne16 d15,#-8,u2
; OLD-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	.space 62
u2:	nop16

	.sdecl ".text.p",code AT 0x2000
	.sect ".text.p"
p0:	jeq16 d15,d9,p1
; OLD-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	.space 62
p1:	jne16 d15,#1,0x2000
; OLD-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}d15-short-jump-range.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	jeq16 d15,d4,0x2042
; ALL-EMPTY:
