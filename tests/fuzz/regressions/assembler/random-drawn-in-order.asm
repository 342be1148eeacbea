; Random numbers drawn in the same order whether bytes are taken over or not
 db rnd*0
 db rnd*256
 db rnd*256,rnd*256
 nop
