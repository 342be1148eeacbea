; A label drawn at random the same in passes 0 and 1 and otherwise in
; pass 2, read by a statement before it: the read of the value of pass 1
; is told whether or not the statement was taken over
 db x
x = rnd > 0.2
