 org 8000h
start: inc a
 include self.asm
 include self.asm
 include self.asm
 [2] include "self.asm": nop
 dup 3
 db 1+1+1
 edup
