cnt = 0
 dup 3
 db cnt
cnt = cnt+1
 edup
 ld a,cnt
n = 0
 dup 2
 dup 3
 db n
n = n+1
 edup
 edup
k = 0
 while k < 20
 nop
k = k+1
 endw
 ld a,k
f = 0
 if f == 0
 nop
 endiup 3
 db cnt
cnt = cnt+1
 edup
 ld a,cnt
n = 0
 dup 2
 dup 3
 db n
n b7
table7 DEFB 1,2,3,255&K7,"ok"
var7 DEFW table7,sub7+1,inst7.y
K8 EQU 8*3+1
sub8: ld hl,table8+2*3 ; the table's fourth byte
 ld b,SIZE0 : ld c,0FFh&(K8+2*SCALE0)
.loop ld a,(hl) : inc hl
 add a,0FFh&(K8+10h)
 djnz .loop
1, SIZE0
 IF 1&K4
 rlca
 ELSE
 rrca : nop
 ENDIF
 REPT 2
 inc de
 ENDR
@shared4 jp nz,sub5ir
4s tnec0 4
 ld a,k
f = 0
 if f == 0
 nop
 endiup 3
 db cnt
cnt = cnt+1
 edup
 ld a,cnt
n = 0
 dup 2
 dup 3
 db n
n b7
table7 DEFB 1,2,3,255&K7,"ok"
var7 DEFW table7,sub7+1,inst7.y
K8 EQU 8*3+1
sub8: ld hl,table8+2*3 ; the table's fourth byte
 ld b,SIZE0 : ld c,0FFh&(K8+2*SCALE0)
.loop ld a,(hl) : inc hl
 add a,0FFh&(K8+10h)
 djnz .loop
1, SIZE0
 IF 1&K4
 rlca
 ELSE
 rrca : nop
 ENDIF
 REPT 2
 inc de
 ENDR
@shared4 jp nz,sub5ir
4s tnec0 4,sub4
table4 DEFB 1,2,3,255&K4,"ok"
var4 DEFW table4,sub4+1,inst4.y
K5 EQU 5*3+1
sub5: ld hl,table5+2*3 ; the table's fourth byte
 ld b,SIZE0 : ld c,0FFh&(K5+2*SCALE0)
.loop ld a,(hl) : inc hl
 add a,0FFh&(K5+10h)
 djnz .loop
 addto 7&K5, 3
 pair 1, SIZE0
 IF 1&K5
 rlca
 ELSE
 rrca : nop
 ENDIF
 REPT 2
 inc ÿde
 ENDR
@shared5 jp nz,sub6
inst5 rec0 5,sub5
table5 DEFB 1,2,3,255&K5,"ok"
var5 DEFW table5,sub5+1,inst5.y
K6 EQU 6*3+1
sub6: ld hl,table6+2*3 ; the table's fourth byte
 ld b,SIZE0 : ld c,0FFh&(K6+2*SCALE0)
.loop ld a,(hl) : inc hl
 add a,0FFh&(K6+10h)
 djnz .loop
 addto 7&K6, 3
 pair 1, SIZE0
 IF 1&K6
 rlca
 ELSE
 rrca : nop
 ENDIF
 REPT 2
 inc de
 ENDR
@shared6 jp nz,sub7
inst6 rec0 6,sub6
table6 DEFB 1,2,3,255&K6,"ok"
var6 DEFW table6,sub6+1,inst6.y
K7 EQU 7*3+1
sub7: ld hl,table7+2*3 ; the table's fourth byte
 ld b,SIZE0 : ld c,0FFh&(K7+2*SCALE0)
.loop ld a,(hl) : inc hl
 add a,0FFh&(K7+10h)
 djnz .loop
 addto 7&K7, 3
 pair 1, SIZE0
 IF 1&K7
 rlca
 ELSE
 rrca : nop
 ENDIF
 REPT 2
 inc de
 ENDR
@shared7 jp nz,sub8
inst7 rec0 7,sub7
table7 DEFB 1,2,3,255&K7,"ok"
var7 DEFW table7,sub7+1,inst7.y
K8 EQU 8*3+p
 endif
@f = 1
after: jp after
 repeat 4
 db @#
 if @# == 2
 break
 endif
 endr
 [3] db %
m = 5
 while+ m
m = m-1
 if m & 1
 continue
 endiff
f = 1
after: jp after
 repeat 4
 db @#
 if @# == 2
 break
 encif
 endr
 [3] db %
m = 5
 while m
m = m-1
 if m & 1
 continue
 endif
 db m
 endw
