; A label drawn at random the same in passes 0 and 1 and otherwise in
; pass 2: a statement after it that reads it is made again in pass 2
x = rnd > 0.2
 db x
