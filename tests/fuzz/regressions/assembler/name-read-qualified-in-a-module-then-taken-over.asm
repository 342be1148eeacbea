 module gfx
var3 DEFW table3,inst3.y
 dup inside
v = $
 dw v
after: ld hl,after
 ld de,v
 map 10
 edup
inside: de
m =/m
 output *out.bin"
 STRUCT rec0, 0
 ENDS
 db m
