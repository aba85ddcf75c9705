 .sdecl ".text",code
 .sect ".text"
base: nop
TB: nop
 .sdecl ".s0",code
 .sect ".s0"
 .weak V0,W0
V0: nop
 nop
W0: nop
A0: nop
 nop
B0: nop
 .sdecl ".s1",code
 .sect ".s1"
 .weak V1,W1
V1: nop
 nop
W1: nop
A1: nop
 nop
B1: nop
 .sdecl ".s2",code
 .sect ".s2"
 .weak V2,W2
V2: nop
 nop
W2: nop
A2: nop
 nop
B2: nop
 .sdecl ".s3",code
 .sect ".s3"
 .weak V3,W3
V3: nop
 nop
W3: nop
A3: nop
 nop
B3: nop
 .sdecl ".s4",code
 .sect ".s4"
 .weak V4,W4
V4: nop
 nop
W4: nop
A4: nop
 nop
B4: nop
 .sdecl ".d",data
 .sect ".d"
E0 .EQU base
F0 .EQU TB
G0 .EQU TB
E1 .EQU E0+(F0-TB)
F1 .EQU F0+V0-W0
E2 .EQU E1+(A2-base)
G1 .EQU G0+A1-B1
E3 .EQU E2+(A3-base)
E4 .EQU E3+2*(F0-TB)
E5 .EQU E4+2*(F0-TB)
E6 .EQU E5+(G1-TB)
F2 .EQU F1+V1-W1
F3 .EQU F2+V0-W0
G2 .EQU G1+V2-A2
E7 .EQU E6+2*(F1-TB)
E8 .EQU E7+2*(F1-TB)
E9 .EQU E8+(F3-TB)
E10 .EQU E9+(F2-G2)
E11 .EQU E10+(base-A2)
F4 .EQU F3+V0-W0
E12 .EQU E11+(F1-TB)
E13 .EQU E12+(F0-TB)
E14 .EQU E13+(V3-W3)
E15 .EQU E14+(G1-TB)
E16 .EQU E15+2*(F4-TB)
E17 .EQU E16+(G0-TB)
E18 .EQU E17+(V0-W0)
E19 .EQU E18+(G2-TB)
E20 .EQU E19+(base-A1)
 .word E20
