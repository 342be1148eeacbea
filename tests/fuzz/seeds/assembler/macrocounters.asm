calls = 0
 macro count v
calls = calls+1
.here db calls, v
 jr .here
 endm
 count 1
 ld a,calls
 count 2
 ld a,calls
 macro step
.n = 0
 dup 2
 db .n
.n = .n+1
 edup
 endm
 step
 step
 macro rot a, b, c
 db a
 rotate 1
 db a
 endm
 rot 1, 2, 3
 assign t 0
 dup 3
 db t
 assign t t+1
 edup
 ld a,calls
