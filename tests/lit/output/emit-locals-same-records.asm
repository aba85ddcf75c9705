; --emit-locals=e adds the local equates' rows and nothing else: every record names
; what it names without the option, in placed and relocatable sections, through
; equates, aliases and .SET symbols, in instructions and data. The equates' rows are
; there all the same.
; RUN: %vekt %s -o %t.plain.o 2>&1 | count 0
; RUN: %vekt --emit-locals=e %s -o %t.e.o 2>&1 | count 0
; RUN: llvm-readelf -r %t.plain.o | awk '/^[0-9a-f]+ /{print $1, "type", substr($2, 7, 2), $5, $6, $7}' > %t.plain.txt
; RUN: llvm-readelf -r %t.e.o | awk '/^[0-9a-f]+ /{print $1, "type", substr($2, 7, 2), $5, $6, $7}' > %t.e.txt
; RUN: diff %t.plain.txt %t.e.txt
; RUN: FileCheck --match-full-lines %s < %t.plain.txt
; RUN: llvm-readelf -s %t.e.o | FileCheck %s --check-prefix=ROWS
; CHECK:      00000004 type 03 .data.p + 3
; CHECK-NEXT: 00000008 type 03 .data.p + 3
; CHECK-NEXT: 0000000c type 03 .data.p + 4
; CHECK-NEXT: 00000010 type 06 .text + 4
; CHECK-NEXT: 00000014 type 08 .text + 4
; CHECK-NEXT: 00000018 type 03 .data.p + 6
; CHECK-NEXT: 00000000 type 02 .text + 4
; CHECK-NEXT: 00000004 type 02 .text + 5
; CHECK-NEXT: 00000008 type 02 .text + 2
; CHECK-NEXT: 0000000c type 02 .text + 6
; CHECK-EMPTY:
; ROWS-DAG: {{ }}E{{$}}
; ROWS-DAG: {{ }}F{{$}}
; ROWS-DAG: {{ }}P{{$}}
; ROWS-DAG: {{ }}Q{{$}}
	.sdecl ".text",code
	.sdecl ".data.p",data AT 0x100
	.sdecl ".data",data
	.sect ".data.p"
	.word 0
plab:	.word 0
	.sect ".text"
	nop
lab:	nop
E	.EQU lab+2
F	.EQU E
A	.ALIAS lab
P	.EQU plab-1
Q	.EQU P
B	.EQU plab
S	.SET plab+2
	j P
	j Q
	j B
	movh.a a2,#@his(F)
	lea a2,[a2]@los(F)
	j S
	.sect ".data"
	.word E
	.word F+1
	.word A
	.word S-plab+lab+2
