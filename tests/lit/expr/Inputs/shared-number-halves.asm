 .sdecl ".data",data
 .sect ".data"
P .SET @his(0x12345)-1
 .dup 40
P .SET P+P
 .endm
 .word P
