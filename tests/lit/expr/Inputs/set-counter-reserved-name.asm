; A kept counter used by a far generic jump, then a source line that writes the name
; such an expansion gives the kept value: the name stays reserved for the assembler.
 .sdecl ".text",code
 .sect ".text"
L0: nop
A1: nop
B1: nop16
A2: nop
B2: nop16
A3: nop
B3: nop16
A4: nop
B4: nop16
A5: nop
B5: nop16
A6: nop
B6: nop16
A7: nop
B7: nop16
A8: nop
B8: nop16
A9: nop
B9: nop16
A10: nop
B10: nop16
A11: nop
B11: nop16
A12: nop
B12: nop16
A13: nop
B13: nop16
A14: nop
B14: nop16
A15: nop
B15: nop16
A16: nop
B16: nop16
A17: nop
B17: nop16
A18: nop
B18: nop16
A19: nop
B19: nop16
A20: nop
B20: nop16
 .space 40000
T .SET L0
T .SET T+(B1-A1)
T .SET T+(B2-A2)
T .SET T+(B3-A3)
T .SET T+(B4-A4)
T .SET T+(B5-A5)
T .SET T+(B6-A6)
T .SET T+(B7-A7)
T .SET T+(B8-A8)
T .SET T+(B9-A9)
T .SET T+(B10-A10)
T .SET T+(B11-A11)
T .SET T+(B12-A12)
T .SET T+(B13-A13)
T .SET T+(B14-A14)
T .SET T+(B15-A15)
T .SET T+(B16-A16)
T .SET T+(B17-A17)
T .SET T+(B18-A18)
T .SET T+(B19-A19)
T .SET T+(B20-A20)
 jeq d1,d2,T
 jeq d1,d2,__T01
 .word __T01
