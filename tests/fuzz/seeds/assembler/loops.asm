 assign n 0
 while n < 4
 db n
 assign n n+1
 endw
 repeat 2
 repeat 2
 nop
 endr
 endr
 [3] nop
 output "out.bin"
 db 1,2,3
 incbin "out.bin"
