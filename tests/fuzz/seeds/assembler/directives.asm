size equ 10
 org 30000
 if size > 5
 ds size,0
 else
 db 0
 endif
 repeat 3
 db %
 endr
 align 16
 assert $ < 40000
 display "at ", $
 dz "text"
 dc "end"
