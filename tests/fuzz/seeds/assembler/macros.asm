 macro fill n, v
 ds n, v
 endm
 fill 4, 0ffh
 macro push2 a, b
 push a
 push b
 endm
 push2 hl, de
 define twice(x) (x)*2
 db twice(3)
