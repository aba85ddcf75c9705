; Jumps whose targets are equates: of a label behind or ahead in the section plus a
; number, of a label of another section, of an external plus a number, of another
; equate, defined behind the jumps, and a .SET symbol defined again between the blocks.
; Every text jumps to three targets of each kind, so that the later jumps of a text share
; the forms of the first; the same jumps with their blanks widened past what the tables
; of repeated statements key by share nothing. The three blocks stand near, beyond the
; short forms' reach and beyond the 15-bit forms' reach of the targets, so that layout
; relaxes some jumps and expands others. Both must come out alike: the sections' bytes,
; the relocations, the diagnostics and the status, under each option set.
; Each source is src.asm of a folder of its own, whose names are of one length: the debug
; sections name the file.
; RUN: rm -rf %t.a %t.b && mkdir %t.a %t.b && cp %s %t.a/src.asm
; RUN: sed -E 's/^ (j|jne|jz\.a) / \1                                                  /' %s > %t.b/src.asm
; RUN: for o in "" -a -OS -g --emit-locals=es; do \
; RUN:   for d in %t.a %t.b; do \
; RUN:     (cd $d && %vekt $o src.asm -o src.o > err 2>&1; echo "status $?" >> err; \
; RUN:      llvm-readelf -x .text -x .other -r src.o > txt 2>&1); \
; RUN:   done; \
; RUN:   diff %t.a/err %t.b/err && diff %t.a/txt %t.b/txt || exit 1; \
; RUN: done
; RUN: %vekt %s -o %t.o 2>&1 | count 0
; RUN: llvm-readelf -r %t.o | FileCheck %s
; Jumps to the other section's label and to the external take a 24-bit relocation each,
; block by block.
; CHECK: Relocation section '.rela.text' {{.*}} contains 72 entries:
; CHECK-COUNT-12: {{^[0-9a-f]+ +[0-9a-f]+03 .* \.other \+ [246]$}}
; CHECK-COUNT-12: {{^[0-9a-f]+ +[0-9a-f]+03 .* ext \+ ([48]|c)$}}
; CHECK-COUNT-12: {{^[0-9a-f]+ +[0-9a-f]+03 .* \.other \+ [246]$}}
; CHECK-COUNT-12: {{^[0-9a-f]+ +[0-9a-f]+03 .* ext \+ ([48]|c)$}}
; CHECK-COUNT-12: {{^[0-9a-f]+ +[0-9a-f]+03 .* \.other \+ [246]$}}
; CHECK-COUNT-12: {{^[0-9a-f]+ +[0-9a-f]+03 .* ext \+ ([48]|c)$}}
; CHECK-NOT: {{.}}
 .EXTERN ext
 .SDECL ".text",CODE
 .SDECL ".other",CODE
 .SECT ".other"
M0: nop
 .SECT ".text"
B0: nop
HB1 .EQU B0+1*4
HB2 .EQU B0+2*4
HB3 .EQU B0+3*4
HF1 .EQU F0+1*2
HF2 .EQU F0+2*2
HF3 .EQU F0+3*2
HO1 .EQU M0+1*2
HO2 .EQU M0+2*2
HO3 .EQU M0+3*2
HX1 .EQU ext+1*4
HX2 .EQU ext+2*4
HX3 .EQU ext+3*4
HC1_ .EQU B0+2
HC1 .EQU HC1_
HC2_ .EQU B0+4
HC2 .EQU HC2_
HC3_ .EQU B0+6
HC3 .EQU HC3_
HS .SET B0+2
 j HB1
 j HB2
 j HB3
 jne d15,#1,HB1
 jne d15,#1,HB2
 jne d15,#1,HB3
 jne d1,d2,HB1
 jne d1,d2,HB2
 jne d1,d2,HB3
 jz.a a3,HB1
 jz.a a3,HB2
 jz.a a3,HB3
 j HF1
 j HF2
 j HF3
 jne d15,#1,HF1
 jne d15,#1,HF2
 jne d15,#1,HF3
 jne d1,d2,HF1
 jne d1,d2,HF2
 jne d1,d2,HF3
 jz.a a3,HF1
 jz.a a3,HF2
 jz.a a3,HF3
 j HO1
 j HO2
 j HO3
 jne d15,#1,HO1
 jne d15,#1,HO2
 jne d15,#1,HO3
 jne d1,d2,HO1
 jne d1,d2,HO2
 jne d1,d2,HO3
 jz.a a3,HO1
 jz.a a3,HO2
 jz.a a3,HO3
 j HX1
 j HX2
 j HX3
 jne d15,#1,HX1
 jne d15,#1,HX2
 jne d15,#1,HX3
 jne d1,d2,HX1
 jne d1,d2,HX2
 jne d1,d2,HX3
 jz.a a3,HX1
 jz.a a3,HX2
 jz.a a3,HX3
 j HC1
 j HC2
 j HC3
 jne d15,#1,HC1
 jne d15,#1,HC2
 jne d15,#1,HC3
 jne d1,d2,HC1
 jne d1,d2,HC2
 jne d1,d2,HC3
 jz.a a3,HC1
 jz.a a3,HC2
 jz.a a3,HC3
 j HW1
 j HW2
 j HW3
 jne d15,#1,HW1
 jne d15,#1,HW2
 jne d15,#1,HW3
 jne d1,d2,HW1
 jne d1,d2,HW2
 jne d1,d2,HW3
 jz.a a3,HW1
 jz.a a3,HW2
 jz.a a3,HW3
 j HS
 jne d15,#1,HS
 jne d1,d2,HS
 jz.a a3,HS
 .SPACE 300
HS .SET B0+4
 j HB1
 j HB2
 j HB3
 jne d15,#1,HB1
 jne d15,#1,HB2
 jne d15,#1,HB3
 jne d1,d2,HB1
 jne d1,d2,HB2
 jne d1,d2,HB3
 jz.a a3,HB1
 jz.a a3,HB2
 jz.a a3,HB3
 j HF1
 j HF2
 j HF3
 jne d15,#1,HF1
 jne d15,#1,HF2
 jne d15,#1,HF3
 jne d1,d2,HF1
 jne d1,d2,HF2
 jne d1,d2,HF3
 jz.a a3,HF1
 jz.a a3,HF2
 jz.a a3,HF3
 j HO1
 j HO2
 j HO3
 jne d15,#1,HO1
 jne d15,#1,HO2
 jne d15,#1,HO3
 jne d1,d2,HO1
 jne d1,d2,HO2
 jne d1,d2,HO3
 jz.a a3,HO1
 jz.a a3,HO2
 jz.a a3,HO3
 j HX1
 j HX2
 j HX3
 jne d15,#1,HX1
 jne d15,#1,HX2
 jne d15,#1,HX3
 jne d1,d2,HX1
 jne d1,d2,HX2
 jne d1,d2,HX3
 jz.a a3,HX1
 jz.a a3,HX2
 jz.a a3,HX3
 j HC1
 j HC2
 j HC3
 jne d15,#1,HC1
 jne d15,#1,HC2
 jne d15,#1,HC3
 jne d1,d2,HC1
 jne d1,d2,HC2
 jne d1,d2,HC3
 jz.a a3,HC1
 jz.a a3,HC2
 jz.a a3,HC3
 j HW1
 j HW2
 j HW3
 jne d15,#1,HW1
 jne d15,#1,HW2
 jne d15,#1,HW3
 jne d1,d2,HW1
 jne d1,d2,HW2
 jne d1,d2,HW3
 jz.a a3,HW1
 jz.a a3,HW2
 jz.a a3,HW3
 j HS
 jne d15,#1,HS
 jne d1,d2,HS
 jz.a a3,HS
 .SPACE 40000
 j HB1
 j HB2
 j HB3
 jne d15,#1,HB1
 jne d15,#1,HB2
 jne d15,#1,HB3
 jne d1,d2,HB1
 jne d1,d2,HB2
 jne d1,d2,HB3
 jz.a a3,HB1
 jz.a a3,HB2
 jz.a a3,HB3
 j HF1
 j HF2
 j HF3
 jne d15,#1,HF1
 jne d15,#1,HF2
 jne d15,#1,HF3
 jne d1,d2,HF1
 jne d1,d2,HF2
 jne d1,d2,HF3
 jz.a a3,HF1
 jz.a a3,HF2
 jz.a a3,HF3
 j HO1
 j HO2
 j HO3
 jne d15,#1,HO1
 jne d15,#1,HO2
 jne d15,#1,HO3
 jne d1,d2,HO1
 jne d1,d2,HO2
 jne d1,d2,HO3
 jz.a a3,HO1
 jz.a a3,HO2
 jz.a a3,HO3
 j HX1
 j HX2
 j HX3
 jne d15,#1,HX1
 jne d15,#1,HX2
 jne d15,#1,HX3
 jne d1,d2,HX1
 jne d1,d2,HX2
 jne d1,d2,HX3
 jz.a a3,HX1
 jz.a a3,HX2
 jz.a a3,HX3
 j HC1
 j HC2
 j HC3
 jne d15,#1,HC1
 jne d15,#1,HC2
 jne d15,#1,HC3
 jne d1,d2,HC1
 jne d1,d2,HC2
 jne d1,d2,HC3
 jz.a a3,HC1
 jz.a a3,HC2
 jz.a a3,HC3
 j HW1
 j HW2
 j HW3
 jne d15,#1,HW1
 jne d15,#1,HW2
 jne d15,#1,HW3
 jne d1,d2,HW1
 jne d1,d2,HW2
 jne d1,d2,HW3
 jz.a a3,HW1
 jz.a a3,HW2
 jz.a a3,HW3
 j HS
 jne d15,#1,HS
 jne d1,d2,HS
 jz.a a3,HS
F0: nop
HW1 .EQU B0+6
HW2 .EQU B0+12
HW3 .EQU B0+18
