 assign n «0
 while 1
 assign n n+1
 endw
