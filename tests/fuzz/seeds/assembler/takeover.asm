 org 8000h
start: ld hl,start
 ld a,5
 ld a,5
 jp start
 call sub
 ld hl,(var)
 module mod
foo equ 1
 ld a,foo
 endmodule
foo equ 2
 ld a,foo
 ld a,late
 define late 9
 ld a,late
 undefine late
late equ 3
 ld a,late
sub: ret
var dw sub
 db rnd*0
