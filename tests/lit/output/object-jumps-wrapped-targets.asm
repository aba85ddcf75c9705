; A pc-relative jump to a number near either end of the 64-bit range, or just beyond 32
; bits, reaches the address of the number's low 32 bits: the distance wraps as all
; arithmetic of values does, and every row gives the bytes that its truncated target,
; written in the comment after it, gives. The sed line makes that second source. A
; number beyond 32 bits draws W298, a number within them none. ".text.a" is placed at
; 0x1000, ".text.h" at 0x80000000, where the jump's own address reads as negative;
; ".text.r" is placed by the linker and jumps to a label plus a multiple of 2^32, the
; last of them behind jumps to labels not yet defined, which layout measures itself.
; RUN: sed '/^;/!s/[^ ,]*\( *; \)\([^ ]*\)$/\2\1\2/' %s > %t.trunc.asm
; RUN: %vekt %s -o %t.o 2>&1 | FileCheck %s --check-prefix=WARN
; RUN: %vekt %t.trunc.asm -o %t.trunc.o 2>&1 | count 0
; RUN: llvm-readelf -r -x .text.a -x .text.h -x .text.r %t.o | FileCheck %s
; RUN: llvm-readelf -r -x .text.a -x .text.h -x .text.r %t.trunc.o | FileCheck %s
; Absolute output gives the same.
; RUN: %vekt -a %s -o %t.abs.o 2>&1 | FileCheck %s --check-prefix=WARN
; RUN: llvm-readelf -r -x .text.a -x .text.h -x .text.r %t.abs.o | FileCheck %s

; CHECK:      There are no relocations in this file.
; CHECK:      Hex dump of section '.text.a':
; CHECK-NEXT: 0x00001000 1dff00f8 1dfffef7 1d000400 1d000200
; CHECK-NEXT: 0x00001010 1dfff8ef 1dfff5f7 1dfff4f7 1dfffaff
; CHECK-NEXT: 0x00001020 1dfff8ff 1dffedf7 5dfff4ff 6dffeaf7
; CHECK-NEXT: 0x00001030 5f21f0ff 5f21e6ff fd20e47f 3cea1dff
; CHECK-NEXT: 0x00001040 e1ef1dff dff75f21 ddff3cdb
; CHECK:      Hex dump of section '.text.h':
; CHECK-NEXT: 0x80000000 1d000800 1dfffeff 1dfffcff 5f210280
; CHECK-NEXT: 0x80000010 3c001dff f7ff
; CHECK:      Hex dump of section '.text.r':
; CHECK-NEXT: 0x00000000 00001dff ffff5f21 fdff3cfb 1dfffaff
; CHECK-NEXT: 0x00000010 1d000600 1d000500 1dfff4ff 00000000

; WARN:      vekt W298: ["{{.*}}" 60] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 61] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 62] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 63] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 64] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 65] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 66] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 67] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 68] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 70] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 71] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 72] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 73] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 74] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 75] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 76] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 77] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 78] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 79] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 85] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 86] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 88] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 89] integer value truncated to 32 bits
; WARN-NEXT: vekt W298: ["{{.*}}" 90] integer value truncated to 32 bits
; WARN-NOT:  {{.}}

	.sdecl ".text.a",code AT 0x1000
	.sect ".text.a"
	j32 0x8000000000000000          ; 0x0
	j32 -0x8000000000000000         ; 0x0
	j32 0x8000000000001010          ; 0x1010
	j32 -0x7fffffffffffeff0         ; 0x1010
	j32 0x7ffffffffffff000          ; 0xfffff000
	j32 0x7ffffffffffffffe          ; 0xfffffffe
	j32 0x100000000                 ; 0x0
	j32 0x100001010                 ; 0x1010
	j32 -0xffffeff0                 ; 0x1010
	j32 0xfffffffe                  ; 0xfffffffe
	jl 0x8000000000001010           ; 0x1010
	call32 0x8000000000000000       ; 0x0
	jne d1,d2,0x8000000000001010    ; 0x1010
	jne d1,d2,-0x7ffffffffffff000   ; 0x1000
	loop a2,0x8000000000001000      ; 0x1000
	j 0x8000000000001010            ; 0x1010
	j 0x7ffffffffffff000            ; 0xfffff000
	j32 e1                          ; e1
	jne d1,d2,e2                    ; e2
	j e2                            ; e2
e1	.EQU 0x8000000000000000         ; 0x0
e2	.EQU 0x7fffffff00001000         ; 0x1000

	.sdecl ".text.h",code AT 0x80000000
	.sect ".text.h"
	j32 0x7fffffff80000010          ; 0x80000010
	j32 0x8000000080000000          ; 0x80000000
	j32 -0x80000000                 ; 0x80000000
	jne d1,d2,0x7fffffff80000010    ; 0x80000010
	j 0x7fffffff80000010            ; 0x80000010
	j32 e3                          ; e3
e3	.EQU 0x7fffffff80000000         ; 0x80000000

	.sdecl ".text.r",code
	.sect ".text.r"
rlab:	nop
	j32 rlab+0x8000000000000000     ; rlab
	jne d1,d2,rlab-0x8000000000000000 ; rlab
	j rlab+0x7fffffff00000000       ; rlab
	j32 r1                          ; r1
r1	.EQU rlab+0x8000000000000000    ; rlab
	j32 fa                          ; fa
	j32 fb                          ; fb
	j32 r2                          ; r2
fa:	nop
fb:	nop
r2	.EQU rlab-0x8000000000000000    ; rlab
