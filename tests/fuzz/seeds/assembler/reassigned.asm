x = 1
 db x
x = 2
 db x
base = 4000h
 ld hl,base
base = base + 20h
 ld de,base
y equ 3
 ld a,y
y equ y*2
 ld a,y
v := 7
 db v
v := v+1
 db v
 var w 1
 dw w
here = $
 dw here
here = $+1
 dw here
lbl: jp lbl
 jp x
 jp base
