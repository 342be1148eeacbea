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
 endif
f = 1
after: jp after
 repeat 4
 db @#
 if @# == 2
 break
 endif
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
