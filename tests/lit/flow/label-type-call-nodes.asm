mdata .MACRO
 .WORD 1
 .ENDM
mcode .MACRO
 nop
 .WORD 2
 .ENDM
mouter .MACRO
 mdata
 .ENDM
mnone .MACRO
 .ENDM
malign .MACRO
 .ALIGN 4
 .WORD 3
 .ENDM
 .SDECL ".t",CODE
 .SECT ".t"
 .GLOBAL call,nested,onCall,empty,align,code
 .GLOBAL dup,dupa,dupc,dupf,dup0
call:
 mdata
nested:
 mouter
onCall mdata
empty:
 mnone
 .WORD 4
align:
 malign
code:
 mcode
dup:
 .DUP 2
 .WORD 5
 .ENDM
dupa:
 .DUPA v,6,7
 .WORD v
 .ENDM
dupc:
 .DUPC v,"89"
 .BYTE v
 .ENDM
dupf:
 .DUPF v,1,2
 .HALF v
 .ENDM
dup0:
 .DUP 0
 nop
 .ENDM
 .WORD 8
 nop
; A label stands before what follows it in the source, whatever the expansions of
; macro calls and repeat blocks in between: the node of a call or block exists only
; where line information (-g) or the list file (-l) reads its place, and does not
; part a label from the data its expansion starts with. Each label has the same type
; in all four option sets: OBJECT before data, FUNC before an alignment or an
; instruction (the default of a code section).
; RUN: rm -rf %t && mkdir %t
; RUN: %vekt -o %t/plain.o %s 2>&1 | count 0
; RUN: %vekt -g -o %t/g.o %s 2>&1 | count 0
; RUN: %vekt --list-file=%t/l.lst -o %t/l.o %s 2>&1 | count 0
; RUN: %vekt -g --list-file=%t/gl.lst -o %t/gl.o %s 2>&1 | count 0
; RUN: llvm-readelf -s %t/plain.o | FileCheck %s
; RUN: llvm-readelf -s %t/g.o | FileCheck %s
; RUN: llvm-readelf -s %t/l.o | FileCheck %s
; RUN: llvm-readelf -s %t/gl.o | FileCheck %s
; CHECK:      00000000 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} call
; CHECK-NEXT: 00000004 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} nested
; CHECK-NEXT: 00000008 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} onCall
; CHECK-NEXT: 0000000c 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} empty
; CHECK-NEXT: 00000010 0 FUNC GLOBAL DEFAULT {{[0-9]+}} align
; CHECK-NEXT: 00000014 0 FUNC GLOBAL DEFAULT {{[0-9]+}} code
; CHECK-NEXT: 0000001a 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} dup
; CHECK-NEXT: 00000022 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} dupa
; CHECK-NEXT: 0000002a 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} dupc
; CHECK-NEXT: 0000002c 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} dupf
; CHECK-NEXT: 00000030 0 OBJECT GLOBAL DEFAULT {{[0-9]+}} dup0
; CHECK-NOT:  GLOBAL
