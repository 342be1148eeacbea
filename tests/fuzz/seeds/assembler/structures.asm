 struct point
x byte 0
y word 0
 ends
origin point 1,2
 module gfx
plot: ret
 endmodule
 call gfx.plot
 map 0
field1 # 2
field2 # 1
 endmap
 phase 4000h
here: jr here
 dephase
