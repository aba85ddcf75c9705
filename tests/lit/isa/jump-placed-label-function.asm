; A jump to a number reaches that number however the number is written: as a number, as
; @his or @los of a label of a section placed at an address, or through an equate of
; that function. Each kind of jump is laid out and written alike for the three. In a
; section placed at an address the jump takes the distance to the number; in a section
; placed at no address nothing fixes the distance, no record can carry it and every
; spelling is refused (E135, E294 for the generic jumps), the section left without them.
; RUN: rm -rf %t && mkdir %t && cp %s %t/src.asm
; RUN: cd %t && for mode in rel:"" abs:-a placed:-DPLACED; do \
; RUN:   for target in hi-number:0x8000 hi-function:'@his(plab)' hi-equate:H \
; RUN:                 lo-number:0x1234 lo-function:'@los(plab+0x1234)' lo-equate:L; do \
; RUN:     (%vekt ${mode#*:} "-DT=${target#*:}" --keep-output-files src.asm -o src.o 2>&1; echo "status $?"; \
; RUN:      readelf -x .text -r src.o) > ${mode%%:*}-${target%%:*}; \
; RUN:   done; \
; RUN:   for value in hi lo; do \
; RUN:     diff ${mode%%:*}-$value-number ${mode%%:*}-$value-function && \
; RUN:     diff ${mode%%:*}-$value-number ${mode%%:*}-$value-equate || exit 1; \
; RUN:   done; \
; RUN: done
; RUN: FileCheck --check-prefixes=UNPLACED %s < %t/rel-hi-function
; RUN: FileCheck --check-prefixes=UNPLACED %s < %t/rel-lo-function
; RUN: FileCheck --check-prefixes=UNPLACED %s < %t/abs-hi-function
; RUN: FileCheck --check-prefixes=UNPLACED %s < %t/abs-lo-function
; RUN: FileCheck --check-prefixes=PLACED,HI %s < %t/placed-hi-function
; RUN: FileCheck --check-prefixes=PLACED,LO %s < %t/placed-lo-function
 .sdecl ".data.p",data AT 0x80000000
 .sect ".data.p"
plab: .word 0
H .EQU @his(plab)
L .EQU @los(plab+0x1234)
 .IF @DEF('PLACED')
 .sdecl ".text",code AT 0x4000
 .ELSE
 .sdecl ".text",code
 .ENDIF
 .sect ".text"
 nop
 j T
 call T
 loop a2,T
 jeq d1,d2,T
 jne d15,#1,T
 jz d15,T
 nop
; UNPLACED:      vekt E135: ["src.asm" 37] no suitable instruction encoding available
; UNPLACED-NEXT: vekt E135: ["src.asm" 38] no suitable instruction encoding available
; UNPLACED-NEXT: vekt E294: ["src.asm" 39] generic instruction has no suitable hardware instruction(s) equivalent
; UNPLACED-NEXT: vekt E294: ["src.asm" 40] generic instruction has no suitable hardware instruction(s) equivalent
; UNPLACED-NEXT: vekt E294: ["src.asm" 41] generic instruction has no suitable hardware instruction(s) equivalent
; UNPLACED-NEXT: vekt E135: ["src.asm" 42] no suitable instruction encoding available
; UNPLACED-NEXT: status 1
; UNPLACED:      There are no relocations in this file.
; UNPLACED:      Hex dump of section '.text':
; UNPLACED-NEXT: 0x00000000 00000000 ....
; UNPLACED-NOT:  {{.}}
; jz d15 reaches at most 254 bytes ahead with its widest form: it alone fails where the
; others reach the number with their 24- and 15-bit displacements, and is told that form's
; bounds.
; PLACED:        vekt E218: ["src.asm" 42] expression out of range (-256 and 254 decimal)
; PLACED-NEXT:   status 1
; PLACED:        There are no relocations in this file.
; PLACED:        Hex dump of section '.text':
; HI-NEXT:       0x00004000 00001d00 ff1f6d00 fd1ffd20 fb1f5f21 ......m.... .._!
; HI-NEXT:       0x00004010 f91fdf1f f79f0000 ........
; LO-NEXT:       0x00004000 00001dff 19e96dff 17e9fd20 15695f21 ......m.... .i_!
; LO-NEXT:       0x00004010 1369df1f 11e90000 .i......
; PLACED-NOT:    {{.}}
