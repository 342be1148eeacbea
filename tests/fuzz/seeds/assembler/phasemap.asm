 org 8000h
before: nop
 phase 4000h
inside: ld hl,inside
 jr inside
v = $
 dw v
 dephase
after: ld hl,after
 ld de,v
 map 10
f1 # 2
f2 # 1
 mapalign 4
f3 #
 endmap
 ld a,f1
 ld b,f2
 ld c,f3
 map f3
g1 # 1
 endmap
 db g1
f1 = 99
 db f1
