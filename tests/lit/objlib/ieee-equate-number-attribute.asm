; An equate whose value is a number carries no section in its attribute record (0x80:
; 8-bit units, section 0), whichever section is current on its .EQU line: a function of
; an address in a placed section (@hi, @lo), a function of a number and the difference
; of two placed sections' labels fold to numbers as 0 and 7 do. An equate of an address
; keeps the section of that address (P2: 0x82, ".data.p"). The same holds for public
; names and for local ones written with --emit-locals=e; the ELF symbol table has every
; number ABS.
; RUN: rm -f %t.695 %t.local.695
; RUN: %ieee-probe %t.695 %s -o %t.o 2>&1 | count 0
; RUN: %ieee-probe --dump %t.695 | FileCheck %s
; RUN: llvm-readelf -s %t.o | FileCheck %s --check-prefix=ELF
; RUN: sed '/\.global/d' %s > %t.local.asm
; RUN: %ieee-probe %t.local.695 %t.local.asm -o %t.local.o --emit-locals=e 2>&1 | count 0
; RUN: %ieee-probe --dump %t.local.695 | FileCheck %s
N0	.EQU 0
H0	.EQU @hi(plab)
	.sdecl ".data.p",data AT 0x12340100
	.sdecl ".text",code
	.sdecl ".data.r",data
	.sdecl ".text.q",code AT 0x2000
	.sect ".text.q"
qlab:	nop
	.sect ".data.p"
plab:	.word 0
H1	.EQU @hi(plab)
	.sect ".text"
	nop
H2	.EQU @hi(plab)
L2	.EQU @lo(plab)
F2	.EQU @hi(0x12345678)
N2	.EQU 7
P2	.EQU plab+4
	.sect ".data.r"
rlab:	.word 0
H3	.EQU @hi(plab)
D3	.EQU plab-qlab
	.global N0,H0,H1,H2,L2,F2,N2,P2,H3,D3

; CHECK:      {{E8 NI I|F0 NN N}}0x20 "N0"
; CHECK-NEXT: F1 AT {{[IN]}}0x20 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x20 [00]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x21 "H0"
; CHECK-NEXT: F1 AT {{[IN]}}0x21 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x21 [82 12 34]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x22 "H1"
; CHECK-NEXT: F1 AT {{[IN]}}0x22 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x22 [82 12 34]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x23 "H2"
; CHECK-NEXT: F1 AT {{[IN]}}0x23 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x23 [82 12 34]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x24 "L2"
; CHECK-NEXT: F1 AT {{[IN]}}0x24 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x24 [82 01 00]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x25 "F2"
; CHECK-NEXT: F1 AT {{[IN]}}0x25 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x25 [82 12 34]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x26 "N2"
; CHECK-NEXT: F1 AT {{[IN]}}0x26 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x26 [07]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x27 "P2"
; CHECK-NEXT: F1 AT {{[IN]}}0x27 0x13 0x82 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x27 [CC 01 04 A5]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x28 "H3"
; CHECK-NEXT: F1 AT {{[IN]}}0x28 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x28 [82 12 34]
; CHECK-NEXT: {{E8 NI I|F0 NN N}}0x29 "D3"
; CHECK-NEXT: F1 AT {{[IN]}}0x29 0x13 0x80 - []
; CHECK-NEXT: E2 AS {{[IN]}}0x29 [84 12 33 E1 00]
; CHECK-NEXT: E5 SB 0x1

; ELF:      00000000 0 NOTYPE GLOBAL DEFAULT ABS N0
; ELF-NEXT: 00001234 0 NOTYPE GLOBAL DEFAULT ABS H0
; ELF-NEXT: 00001234 0 NOTYPE GLOBAL DEFAULT ABS H1
; ELF-NEXT: 00001234 0 NOTYPE GLOBAL DEFAULT ABS H2
; ELF-NEXT: 00000100 0 NOTYPE GLOBAL DEFAULT ABS L2
; ELF-NEXT: 00001234 0 NOTYPE GLOBAL DEFAULT ABS F2
; ELF-NEXT: 00000007 0 NOTYPE GLOBAL DEFAULT ABS N2
; ELF-NEXT: 00000004 0 NOTYPE GLOBAL DEFAULT {{[0-9]+}} P2
; ELF-NEXT: 00001234 0 NOTYPE GLOBAL DEFAULT ABS H3
; ELF-NEXT: 1233e100 0 NOTYPE GLOBAL DEFAULT ABS D3
