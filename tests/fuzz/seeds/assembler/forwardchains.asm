 ld a,b2
b2 equ b1+1
b1 equ b0+1
b0 equ 5
 ds gap
mark: ld hl,mark
gap equ last-first
first: nop
last: nop
 if later > 3
 db 1
 else
 db 2,3
 endif
later equ 7
 jr far
 ds size
far: nop
size equ 10
