 ld a,
 macro m
 db 1
 jp undefined
 endif
 ld (ix+200),a
 db 1/0
