; On TC1.6 and TC1.6.X the 16-bit jeq and jne on d15 reach a label 0 to 62 bytes ahead:
; 0 to 30 with opcode 1E/3E/5E/7E, 32 to 62 with bit 7 of the opcode set for bit 4 of the
; halfword displacement. The generic forms take them wherever they reach, and the far
; expansion jumps over its j with the 16-bit inverse jump. The same with the core chosen
; by $TC16 in the source, and with $TC16X after --core=tc1.6.
; RUN: %vekt --core=tc1.6 %s -o %t.o 2>&1 | count 0
; RUN: llvm-objdump -s %t.o | FileCheck %s
; RUN: sed '1i\ $TC16' %s > %t.tc16.asm
; RUN: %vekt %t.tc16.asm -o %t.tc16.o 2>&1 | count 0
; RUN: llvm-objdump -s %t.tc16.o | FileCheck %s
; RUN: sed '1i\ $TC16X' %s > %t.tc16x.asm
; RUN: %vekt --core=tc1.6 %t.tc16x.asm -o %t.tc16x.o 2>&1 | count 0
; RUN: llvm-objdump -s %t.tc16x.o | FileCheck %s

	.sdecl ".text.a",code
	.sect ".text.a"
	jeq16 d15,#1,a1
a1:	nop16
; CHECK-LABEL: Contents of section .text.a:
; CHECK-NEXT:  0000 1e110000{{( |$)}}

	.sdecl ".text.b",code
	.sect ".text.b"
	jeq16 d15,#1,b1
	.space 26
b1:	nop16
; CHECK-LABEL: Contents of section .text.b:
; CHECK-NEXT:  0000 1e1e0000 00000000 00000000 00000000{{( |$)}}

	.sdecl ".text.c",code
	.sect ".text.c"
	jeq16 d15,#1,c1
	.space 28
c1:	nop16
; CHECK-LABEL: Contents of section .text.c:
; CHECK-NEXT:  0000 1e1f0000 00000000 00000000 00000000{{( |$)}}

	.sdecl ".text.d",code
	.sect ".text.d"
	jeq16 d15,#1,d1
	.space 30
d1:	nop16
; CHECK-LABEL: Contents of section .text.d:
; CHECK-NEXT:  0000 9e100000 00000000 00000000 00000000{{( |$)}}

	.sdecl ".text.e",code
	.sect ".text.e"
	jeq16 d15,#1,e1
	.space 60
e1:	nop16
; CHECK-LABEL: Contents of section .text.e:
; CHECK-NEXT:  0000 9e1f0000 00000000 00000000 00000000{{( |$)}}

; To itself, in a section placed at no address, in one placed at an address, and to that
; address as a number.
	.sdecl ".text.f",code
	.sect ".text.f"
f1:	jne16 d15,d4,f1
	.sdecl ".text.g",code AT 0x4000
	.sect ".text.g"
g1:	jne16 d15,d4,g1
	jne16 d15,d4,0x4002
; CHECK-LABEL: Contents of section .text.f:
; CHECK-NEXT:  0000 7e40{{( |$)}}
; CHECK-LABEL: Contents of section .text.g:
; CHECK-NEXT:  4000 7e407e40{{( |$)}}

; Generic forms: 16 bits to labels 2 and 30 bytes ahead; 32 bits 66 bytes ahead (64 before
; the jump grows); beyond the 32-bit reach, the 16-bit inverse jump over a j: 6 bytes each.
	.sdecl ".text.h",code
	.sect ".text.h"
	jeq d15,#1,h1
h1:	jne d15,d4,h2
h2:	jeq d15,#1,h3
	.space 28
h3:	jne d15,d4,h4
	.space 62
h4:	jeq d15,#1,h5
	jne d15,d4,h5
	.space 40000
h5:	nop16
; CHECK-LABEL: Contents of section .text.h:
; CHECK-NEXT:  0000 1e117e41 1e1f0000 00000000 00000000{{( |$)}}
; CHECK-NEXT:  0010 00000000 00000000 00000000 00000000{{( |$)}}
; CHECK-NEXT:  0020 00005f4f 21800000 00000000 00000000{{( |$)}}
; CHECK-NEXT:  0030 00000000 00000000 00000000 00000000{{( |$)}}
; CHECK-NEXT:  0040 00000000 00000000 00000000 00000000{{( |$)}}
; CHECK-NEXT:  0050 00000000 00000000 00000000 00000000{{( |$)}}
; CHECK-NEXT:  0060 00000000 5e131d00 254e3e43 1d00224e{{( |$)}}
