; An absolute jump or call (ja, jla, calla, and fcalla of the TC1.6 cores) to a number
; beyond 32 bits keeps the number's low 32 bits and says so with W298 at its line, as a
; jump by distance to such a number does (the "j" rows of ".text.p"). A number within 32
; bits, read signed or unsigned (-0x80000000 up to 0xffffffff), draws nothing. An equate
; defined before or after the jump counts as its number, and a statement that differs
; from the one before it only in the number is judged on its own number (the two "jla"
; rows at the edge); a target the linker completes is told of by its relocation, once.
; The bytes are those of the low 32 bits, in a section placed at no address and in one at
; a fixed address alike.
; RUN: %vekt --core=tc1.6 %s -o %t.o > %t.out 2>&1; echo "status $?" >> %t.out
; RUN: FileCheck %s --check-prefix=WARN --match-full-lines -DKIND=W -DSTATUS=0 < %t.out
; RUN: llvm-readelf -x .text -x .text.p -r %t.o | FileCheck %s
; The TC1.6.X core gives the same.
; RUN: %vekt --core=tc1.6.x %s -o %t.x.o > %t.x.out 2>&1; echo "status $?" >> %t.x.out
; RUN: FileCheck %s --check-prefix=WARN --match-full-lines -DKIND=W -DSTATUS=0 < %t.x.out
; RUN: llvm-readelf -x .text -x .text.p -r %t.x.o | FileCheck %s
; --warnings-as-errors makes each of them an error and the run a failure with no object.
; RUN: rm -f %t.err.o
; RUN: %vekt --core=tc1.6 --warnings-as-errors %s -o %t.err.o > %t.err 2>&1; echo "status $?" >> %t.err
; RUN: FileCheck %s --check-prefix=WARN --match-full-lines -DKIND=E -DSTATUS=1 < %t.err
; RUN: not test -e %t.err.o

T	.EQU	0x100000000
F	.EQU	0xf0001000
	.extern	ext
	.sdecl	".text",code
	.sect	".text"
	ja	0x100000000
; WARN:      vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	jla	0x100000100
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	calla	0x1f0000000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	fcalla	0x7ffffffff0001000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	-0x100000000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	0x8000000000000000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	0x80000000*2
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	T
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	calla	U
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	0xf0000000
	jla	-0x10000000
	calla	0x1000
	fcalla	F
	jla	-0x80000000
	jla	-0x90000000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	ext+0x100000000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
U	.EQU	0x300001000

	.sdecl	".text.p",code AT 0x1000
	.sect	".text.p"
	j	0x100004000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	ja	0x100004000
; WARN-NEXT: vekt [[KIND]]298: ["{{.*}}absolute-jump-wide-target.asm" [[#@LINE-1]]] integer value truncated to 32 bits
	j	0x4000
	ja	0x4000
; WARN-NEXT: status [[STATUS]]
; WARN-NOT:  {{.}}

; CHECK:      Relocation section '.rela.text' {{.*}} contains 1 entries:
; CHECK:      0000003c {{[0-9a-f]+}}04 {{.*}} ext + 0
; CHECK:      Hex dump of section '.text':
; CHECK-NEXT: 0x00000000 9d000000 dd008000 edf00000 e1f00008
; CHECK-NEXT: 0x00000010 9d000000 9d000000 9d000000 9d000000
; CHECK-NEXT: 0x00000020 ed000008 9df00000 ddf00000 ed000008
; CHECK-NEXT: 0x00000030 e1f00008 dd800000 dd700000 9d000000
; CHECK:      Hex dump of section '.text.p':
; CHECK-NEXT: 0x00001000 1d000018 9d000020 1d00fc17 9d000020
; CHECK-NOT:  {{^0x}}
