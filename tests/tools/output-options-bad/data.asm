; A source that every option set assembles alike, but for the changes that the
; stand-in vekt-changed-by-options.py makes.
	.SDECL ".d",DATA
	.SECT ".d"
	.EXTERN ext
	.WORD 1, ext
