 org 8000h
start: ld hl,table
 ld b,4
.loop ld a,(hl)
 add a,(ix+5)
 inc hl
 djnz .loop
 jp nz,start
 ex af,af'
 set 3,(iy-2)
 im 2
 ret
table db 1,2,3,"ok"
 dw start,table
