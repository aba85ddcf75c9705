; A jump whose even target no form of the statement reaches is one range error with the
; bounds of the form that reaches farthest, E218 or E219 as that form's bounds print. The
; jumps with more than one form of a width: jz and jnz on d15 (4-bit forward form, 8-bit
; form), the 16-bit jeq and jne on d15 with #0 (their own form, and the jz/jnz form on any
; register) and, from TC1.6 on, with a number (the label form and the displacement form);
; j and call of two widths; and the generic jumps, whose hardware forms and expansion each
; tell their farthest bounds beside E294. A jump of one form keeps its own bounds.
; RUN: not %vekt --core=tc1.3 %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,OLD --match-full-lines
; RUN: not %vekt --core=tc1.3.1 %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,OLD --match-full-lines
; RUN: not %vekt --core=tc1.6 %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,NEW --match-full-lines
; RUN: not %vekt --core=tc1.6.x %s -o %t.o 2>&1 | FileCheck %s --check-prefixes=ALL,NEW --match-full-lines
; With the largest forms chosen at once (-OS), a jump takes its form before the label
; ahead has a place, and finds it short only when written: it is told the same.
; RUN: printf '\t.sdecl ".text",code\n\t.sect ".text"\n\tjz16 d15,a\n\tjnz d15,a\n\tjeq16 d15,#0,a\n\tjne16 d15,d2,a\n\t.space 300\na:\tnop16\n' > %t.os.asm
; RUN: not %vekt --core=tc1.3 -OS %t.os.asm -o %t.os.o 2>&1 | FileCheck %s --check-prefixes=OS,OS-OLD --match-full-lines
; RUN: not %vekt --core=tc1.6 -OS %t.os.asm -o %t.os.o 2>&1 | FileCheck %s --check-prefixes=OS,OS-NEW --match-full-lines
; OS:          vekt E218: ["{{.*}}os.asm" 3] expression out of range (-256 and 254 decimal)
; OS-NEXT:     vekt E218: ["{{.*}}os.asm" 4] expression out of range (-256 and 254 decimal)
; OS-OLD-NEXT: vekt E219: ["{{.*}}os.asm" 5] expression out of range (0 and 1E hexadecimal)
; OS-OLD-NEXT: vekt E219: ["{{.*}}os.asm" 6] expression out of range (0 and 1E hexadecimal)
; OS-NEW-NEXT: vekt E219: ["{{.*}}os.asm" 5] expression out of range (0 and 3E hexadecimal)
; OS-NEW-NEXT: vekt E219: ["{{.*}}os.asm" 6] expression out of range (0 and 3E hexadecimal)
; OS-NOT:      {{.}}

; In reach of the 8-bit form, jz and jnz on d15 take it: 200 bytes ahead, 256 behind.
; RUN: printf '\t.sdecl ".text",code\n\t.sect ".text"\nb:\t.space 256\n\tjnz16 d15,b\n\tjz16 d15,a\n\t.space 198\na:\tnop16\n' > %t.reach.asm
; RUN: %vekt %t.reach.asm -o %t.reach.o 2>&1 | count 0
; RUN: llvm-objdump -s --section=.text %t.reach.o | FileCheck %s --check-prefix=REACH
; REACH: 0100 ee806e64 00000000 00000000 00000000 {{.*}}

; Labels of a section placed at no address. A jump no form fits takes no room: the jumps
; all stand 300 bytes ahead of "behind" and 300 behind "ahead".
	.sdecl ".text.u",code
	.sect ".text.u"
behind:	.space 300
	jz16 d15,ahead
; ALL: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	jnz16 d15,ahead
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	jz d15,ahead
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	jnz d15,behind
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	jz16 d3,ahead
; ALL-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
	jeq16 d15,#0,ahead
; OLD-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	jne16 d15,#0,behind
; OLD-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	jne16 d15,d2,ahead
; OLD-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	j16 ahead
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	.space 300
ahead:	nop16

; Numbers as the address, from a section placed at 0x2000: 512 bytes ahead, 256 ahead
; and more than 16 MB ahead, beyond the 24-bit forms.
	.sdecl ".text.n",code AT 0x2000
	.sect ".text.n"
	jz16 d15,0x2200
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	jnz d15,0x2100
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-256 and 254 decimal)
	jeq16 d15,#1,0x2100
; OLD-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	jne16 d15,d2,0x2100
; OLD-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	jeq16 d15,#0,0x2100
; OLD-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (0 and 1E hexadecimal)
; NEW-NEXT: vekt E219: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (0 and 3E hexadecimal)
	j 0x1010000
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-16777216 and 16777214 decimal)
	call 0x1010000
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-16777216 and 16777214 decimal)
	jeq d15,#1,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	jge.u d15,#1,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	jz.a a2,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	jnz.t d15:3,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	jg 0x1010000
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] expression out of range (-16777216 and 16777214 decimal)
	jeq d15,d2,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	jlt.u d15,#1,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	jne.a a2,a3,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
	loop a2,0x1010000
; ALL-NEXT: vekt E294: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-1]]] generic instruction has no suitable hardware instruction(s) equivalent
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-2]]] expression out of range (-32768 and 32766 decimal)
; ALL-NEXT: vekt E218: ["{{.*}}jump-farthest-reach.asm" [[#@LINE-3]]] expression out of range (-16777216 and 16777214 decimal)
; ALL-NOT: {{.}}
