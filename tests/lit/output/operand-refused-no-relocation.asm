; An instruction operand refused with E139 stands as 0 in its field and carries no
; relocation, in the ELF object and in the IEEE-695 module alike: an equate of
; @his(rlab), rlab in a section not placed at an address, cannot go out inside another
; relocation function. Lines 20-23 give it to the relocation kinds of movh.a, lea, movh
; and addi; line 25 is refused before any relocation is made. Line 24 writes the record
; of `mov.u d2,#@his(rlab)` written in place, and line 26 the record of its value.
; RUN: rm -f %t.o %t.695
; RUN: %vekt %s -k -o %t.o > %t.err 2>&1; echo "status $?" >> %t.err
; RUN: FileCheck %s --check-prefix=DIAG --match-full-lines < %t.err
; RUN: llvm-readelf -r -x .text %t.o | FileCheck %s --check-prefix=ELF
; RUN: %ieee-probe %t.695 %s -k -o %t.probe.o > /dev/null 2>&1; echo "status $?" > %t.probe
; RUN: FileCheck %s --check-prefix=PROBE < %t.probe
; RUN: %ieee-probe --dump %t.695 | FileCheck %s --check-prefix=IEEE
	.sdecl ".data.r",data
	.sect ".data.r"
rlab:	.word 0
	.sdecl ".text",code
	.sect ".text"
X	.EQU @his(rlab)
	movh.a a2,#@his(X)
	lea a2,[a2]@los(X)
	movh d1,#@hi(X)
	addi d1,d1,#@lo(X)
	mov.u d2,#X
	call X
	movh.a a3,#@his(rlab)

; DIAG:      vekt E139: ["{{.*}}operand-refused-no-relocation.asm" 20] cannot emit expression in object file, replaced with integral value '0'
; DIAG-NEXT: vekt E139: ["{{.*}}operand-refused-no-relocation.asm" 21] cannot emit expression in object file, replaced with integral value '0'
; DIAG-NEXT: vekt E139: ["{{.*}}operand-refused-no-relocation.asm" 22] cannot emit expression in object file, replaced with integral value '0'
; DIAG-NEXT: vekt E139: ["{{.*}}operand-refused-no-relocation.asm" 23] cannot emit expression in object file, replaced with integral value '0'
; DIAG-NEXT: vekt E139: ["{{.*}}operand-refused-no-relocation.asm" 25] cannot emit expression in object file, replaced with integral value '0'
; DIAG-NEXT: status 1
; DIAG-EMPTY:

; Two relocations, those of lines 24 and 26; every refused field is 0.
; ELF:      Relocation section '.rela.text' at offset 0x{{[0-9a-f]+}} contains 2 entries:
; ELF-NEXT: Offset Info Type Sym. Value Symbol's Name + Addend
; ELF-NEXT: 00000010 00000206 Unknown 00000000 .data.r + 0
; ELF-NEXT: 00000018 00000206 Unknown 00000000 .data.r + 0
; ELF-NEXT: Hex dump of section '.text':
; ELF:      0x00000000 91000020 d9220000 7b000010 1b010010
; ELF-NEXT: 0x00000010 bb000020 6d000000 91000030

; PROBE: status 1
; IEEE:      E5 SB 0x2
; IEEE-NEXT: E2 AS P0x2 [D2 02]
; IEEE-NEXT: ED LD 0x10 91 00 00 20 D9 22 00 00 7B 00 00 10 1B 01 00 10
; IEEE-NEXT: E4 LR [BE D2 01 BF]
; IEEE-NEXT: ED LD 0x4 6D 00 00 00
; IEEE-NEXT: E4 LR [BE D2 01 BF]
; IEEE-NEXT: E5 SB 0x3
