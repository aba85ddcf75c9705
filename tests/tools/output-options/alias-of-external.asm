; A local alias of a symbol that is never defined (an external) has no value of its
; own to write; --emit-locals=e must not refuse it for that: the run ends as it does
; without the option.
	.SDECL ".d",DATA
	.SECT ".d"
	.WORD 1
L1	.ALIAS other_thing
