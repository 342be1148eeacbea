; Tamsel turbo loader ("turboload" CODE 64036)
;
; Loads the tape blocks that follow it at the turbo speed below, written by
; Tamsel's turbo loader generator as TZX turbo speed data blocks (ID 11h).
; A BASIC loader calls it in front of a LOAD statement:
;
;     LET l=USR 64036: LOAD "name"
;     LET l=USR 64036: LOAD "name" SCREEN$
;     LET l=USR 64036: LOAD "name" CODE [start[,length]]
;
; The routine carries out that LOAD statement itself and leaves CH_ADD at its
; end, so the interpreter goes on after it. A program without autostart line
; ends with report 0; one with a line runs from that line. Without a LOAD
; statement after the call the routine does nothing. SPACE stops the search
; with report D, a block that does not load gives report R.
;
; Timing. The signal is measured as the 48K ROM's LD-BYTES measures it: the
; EAR bit (port FEh, bit 6) is sampled in a loop of 59 T-states that counts
; up in B, and the count a pulse or a pair of pulses reaches tells its length.
; The ROM waits 358 T-states after each edge before it samples again, too long
; for these pulses; this loader waits EDGE_DELAY passes of a 16 T-state loop.
; The limits below follow from the pulse lengths of the turbo blocks
; (TURBO_...) and the fixed cost of the code between the samples:
;
;   one pulse of p T-states counts (p - SINGLE_COST) / 59 + 1 passes,
;   a pair of pulses of p each      (2p - PAIR_COST) / 59 + 2 passes
;
; (SINGLE_COST: from an edge found to the first sample for the next edge in
; the sync search; PAIR_COST: the two waits and the code around them). Each
; limit lies halfway between the two lengths it tells apart. B starts so that
; it runs out (a time-out) at twice the longest count expected, for a bit at
; one and a half times a 1 bit: a pair as long as a standard-speed 1 bit is
; refused, so a block saved at the ROM's speed does not load as a turbo one.

        ORG 64036

; ---- Pulse lengths of the turbo blocks, in T-states (TZX block 11h) --------
TURBO_PILOT     EQU 2165        ; pilot pulse
TURBO_SYNC1     EQU 714         ; first sync pulse
TURBO_SYNC2     EQU 714         ; second sync pulse
TURBO_ZERO      EQU 475         ; each pulse of a 0 bit
TURBO_ONE       EQU 951         ; each pulse of a 1 bit
TURBO_PILOTLEN  EQU 4868        ; pilot pulses in front of each block
TURBO_LASTBITS  EQU 8           ; bits used of the last byte

; ---- Measuring -------------------------------------------------------------
SAMPLE_T        EQU 59          ; one pass of the sampling loop
EDGE_DELAY      EQU 4           ; passes of the wait after an edge (16 T each)
SINGLE_COST     EQU 158+16*EDGE_DELAY
PAIR_COST       EQU 299+32*EDGE_DELAY

; Counts: a pilot pair, the shortest pilot pair taken (halfway to a 1 bit),
; one pilot pulse, the limit between pilot and sync pulses, the limit between
; a 0 and a 1 bit, and a 1 bit. Each division is made exact first (x - x MOD
; n), so that any assembler gives the whole quotient.
PILOT_T         EQU 2*TURBO_PILOT-PAIR_COST
PILOT_COUNT     EQU (PILOT_T-(PILOT_T MOD SAMPLE_T))/SAMPLE_T+2
LEAST_T         EQU TURBO_PILOT+TURBO_ONE-PAIR_COST
PILOT_LEAST     EQU (LEAST_T-(LEAST_T MOD SAMPLE_T))/SAMPLE_T+2
PILOT1_T        EQU TURBO_PILOT-SINGLE_COST
PILOT1_COUNT    EQU (PILOT1_T-(PILOT1_T MOD SAMPLE_T))/SAMPLE_T+1
SYNC_T          EQU TURBO_PILOT+TURBO_SYNC1-2*SINGLE_COST
SYNC_LIMIT      EQU (SYNC_T-(SYNC_T MOD (2*SAMPLE_T)))/(2*SAMPLE_T)+1
BIT_T           EQU TURBO_ZERO+TURBO_ONE-PAIR_COST
BIT_LIMIT       EQU (BIT_T-(BIT_T MOD SAMPLE_T))/SAMPLE_T+2
ONE_T           EQU 2*TURBO_ONE-PAIR_COST
ONE_COUNT       EQU (ONE_T-(ONE_T MOD SAMPLE_T))/SAMPLE_T+2

PILOT_B0        EQU 256-2*PILOT_COUNT
SYNC_B0         EQU 256-2*PILOT1_COUNT
BIT_B0          EQU 256-(3*ONE_COUNT-(3*ONE_COUNT MOD 2))/2

; ---- 48K ROM entry points and system variables -----------------------------
ROM_CHAN_OPEN   EQU 1601h       ; open the stream in A
ROM_MAKE_ROOM   EQU 1655h       ; BC bytes of room at HL
ROM_RECLAIM_1   EQU 19E5h       ; reclaim the bytes from DE up to HL-1
ROM_STMT_RET    EQU 1B76h       ; where every statement ends
ROM_FIND_INT2   EQU 1E99h       ; the last value as a word in BC
ROM_SCANNING    EQU 24FBh       ; evaluate the expression at CH_ADD
ROM_STK_FETCH   EQU 2BF1h       ; a string's start (DE) and length (BC)

SV_FLAGS        EQU 5C3Bh       ; bit 6 set: the last value was a number
SV_ERR_SP       EQU 5C3Dh
SV_NEWPPC       EQU 5C42h
SV_NSPPC        EQU 5C44h
SV_BORDCR       EQU 5C48h
SV_VARS         EQU 5C4Bh
SV_PROG         EQU 5C53h
SV_E_LINE       EQU 5C59h
SV_CH_ADD       EQU 5C5Dh
SV_SCR_CT       EQU 5C8Ch

TOKEN_SCREEN    EQU 0AAh
TOKEN_CODE      EQU 0AFh
TOKEN_LOAD      EQU 0EFh

; Reports given through RST 08h.
REPORT_OK       EQU 0FFh        ; 0 OK
REPORT_C        EQU 0Bh         ; C Nonsense in BASIC
REPORT_D        EQU 0Ch         ; D BREAK - CONT repeats
REPORT_R        EQU 1Ah         ; R Tape loading error

; ---- The LOAD statement after the call -------------------------------------
tlentry:
        RST 18h                 ; the character after USR's argument
        CP ':'
        RET NZ
        LD HL,(SV_CH_ADD)
        PUSH HL
        RST 20h
        POP HL
        CP TOKEN_LOAD
        JR Z,tlload
        LD (SV_CH_ADD),HL       ; no LOAD: leave the statement as it was
        RET

tlload: RST 20h                 ; the file name
        CALL ROM_SCANNING
        LD A,(SV_FLAGS)
        BIT 6,A
        JP NZ,tlnonsense        ; a number where the name belongs
        CALL ROM_STK_FETCH      ; DE: the characters, BC: their count
        LD A,B
        OR A
        JR NZ,tlcutname
        LD A,C
        CP 11
        JR C,tlnamefits
tlcutname:
        LD BC,10                ; a longer name is cut to 10 characters
tlnamefits:
        LD A,C
        LD (tlwantlen),A
        PUSH DE
        PUSH BC
        LD HL,tlwantname
        LD B,10
tlblank:
        LD (HL),' '
        INC HL
        DJNZ tlblank
        POP BC
        POP HL
        LD A,B
        OR C
        JR Z,tlnamed
        LD DE,tlwantname
        LDIR
tlnamed:
        RST 18h                 ; what follows the name
        CP TOKEN_CODE
        JR Z,tlcode
        CP TOKEN_SCREEN
        JR Z,tlscreen
        CALL tlstmtend
        JP NZ,tlnonsense
        XOR A                   ; a program
        LD (tlwanttype),A
        CALL tlfindheader
        JP tlprogram

tlscreen:
        RST 20h
        CALL tlstmtend
        JP NZ,tlnonsense
        LD HL,16384
        LD (tlwantstart),HL
        LD HL,6912
        LD (tlwantlength),HL
        LD A,1
        LD (tlhasstart),A
        LD (tlhaslength),A
        JR tlbytes

tlcode: XOR A
        LD (tlhasstart),A
        LD (tlhaslength),A
        RST 20h
        CALL tlstmtend
        JR Z,tlbytes
        CALL tlnumber
        LD (tlwantstart),BC
        LD A,1
        LD (tlhasstart),A
        RST 18h
        CP ','
        JR NZ,tlcodeend
        RST 20h
        CALL tlnumber
        LD (tlwantlength),BC
        LD A,1
        LD (tlhaslength),A
tlcodeend:
        CALL tlstmtend
        JP NZ,tlnonsense

tlbytes:
        LD A,3
        LD (tlwanttype),A
        CALL tlfindheader
        LD A,(tlhaslength)
        OR A
        JR Z,tlbytes1
        LD HL,(tlwantlength)    ; a block longer than asked for is an error
        LD DE,(tlheader+11)
        AND A
        SBC HL,DE
        JP C,tltapeerror
tlbytes1:
        LD IX,(tlheader+13)     ; the start the header gives
        LD A,(tlhasstart)
        OR A
        JR Z,tlbytes2
        LD IX,(tlwantstart)     ; or the one the statement gives
tlbytes2:
        LD DE,(tlheader+11)
        LD A,0FFh
        CALL tlldbytes
        JP NC,tltapeerror
        RET                     ; CH_ADD stands at the end of the statement

; A program: the old program and variables make room for the new ones, as
; the ROM's LOAD does; the variables' end marker stays.
tlprogram:
        LD DE,(SV_PROG)
        LD HL,(SV_E_LINE)
        DEC HL
        AND A
        SBC HL,DE
        JR Z,tlprogram1
        ADD HL,DE
        CALL ROM_RECLAIM_1
tlprogram1:
        LD BC,(tlheader+11)
        LD A,B
        OR C
        JR Z,tlprogram2
        LD HL,(SV_PROG)
        CALL ROM_MAKE_ROOM      ; reports 4 when memory is short
tlprogram2:
        LD HL,(SV_PROG)
        LD BC,(tlheader+15)     ; the variables follow the program
        ADD HL,BC
        LD (SV_VARS),HL
        LD IX,(SV_PROG)
        LD DE,(tlheader+11)
        LD A,0FFh
        CALL tlldbytes
        JP NC,tltapeerror
        LD HL,(tlheader+13)     ; the autostart line; 32768 and above: none
        LD A,H
        AND 0C0h
        JR NZ,tlnoauto
        LD (SV_NEWPPC),HL
        XOR A
        LD (SV_NSPPC),A
        ; The LET that called us must not finish: its variable lay in the
        ; old program's variables. The next statement is the jump.
        LD SP,(SV_ERR_SP)
        JP ROM_STMT_RET
tlnoauto:
        RST 08h
        DEFB REPORT_OK

tltapeerror:
        RST 08h
        DEFB REPORT_R
tlnonsense:
        RST 08h
        DEFB REPORT_C

; The value of a numeric expression as a word in BC.
tlnumber:
        CALL ROM_SCANNING
        LD A,(SV_FLAGS)
        BIT 6,A
        JP Z,tlnonsense
        JP ROM_FIND_INT2

; Zero set at the end of a statement (":" or the end of the line).
tlstmtend:
        RST 18h
        CP ':'
        RET Z
        CP 0Dh
        RET

; Headers until one of the wanted type and name (an empty name takes the
; first of the type); each is shown on the screen as the ROM shows it.
tlfindheader:
        LD IX,tlheader
        LD DE,17
        XOR A
        CALL tlldbytes
        JR NC,tlfindheader
        CALL tlshowheader
        LD A,(tlheader)
        LD HL,tlwanttype
        CP (HL)
        JR NZ,tlfindheader
        LD A,(tlwantlen)
        OR A
        RET Z
        LD HL,tlheader+1
        LD DE,tlwantname
        LD B,10
tlfindname:
        LD A,(DE)
        CP (HL)
        JR NZ,tlfindheader
        INC HL
        INC DE
        DJNZ tlfindname
        RET

tlshowheader:
        LD A,(tlheader)
        CP 4
        RET NC
        ADD A,A
        LD E,A
        LD D,0
        LD HL,tlkinds
        ADD HL,DE
        LD E,(HL)
        INC HL
        LD D,(HL)
        PUSH DE
        LD A,0FEh               ; the upper screen
        CALL ROM_CHAN_OPEN
        LD A,0FFh               ; no "scroll?" while the tape runs
        LD (SV_SCR_CT),A
        POP DE
tlshowkind:
        LD A,(DE)
        OR A
        JR Z,tlshowname
        PUSH DE
        RST 10h
        POP DE
        INC DE
        JR tlshowkind
tlshowname:
        LD HL,tlheader+1
        LD B,10
tlshowchar:
        LD A,(HL)
        CP 32
        JR NC,tlprintable
        LD A,'?'
tlprintable:
        PUSH BC
        PUSH HL
        RST 10h
        POP HL
        POP BC
        INC HL
        DJNZ tlshowchar
        LD A,0Dh
        RST 10h
        RET

tlkinds:
        DEFW tlkind0,tlkind1,tlkind2,tlkind3
tlkind0:
        DEFM "Program: "
        DEFB 0
tlkind1:
        DEFM "Number array: "
        DEFB 0
tlkind2:
        DEFM "Character array: "
        DEFB 0
tlkind3:
        DEFM "Bytes: "
        DEFB 0

; ---- Loading one block -----------------------------------------------------
; IX: where the data go, DE: their length, A: the flag byte wanted. Carry set
; when the block loaded with the right flag and parity.
tlldbytes:
        LD (tlwantflag),A
        DI
        LD A,0Fh                ; white border, MIC off
        OUT (0FEh),A
        LD HL,tlldend
        PUSH HL                 ; every way out passes tlldend
        IN A,(0FEh)
        RRA
        AND 20h
        OR 02h                  ; C: the EAR level now (bit 5), border red
        LD C,A
tlsearch:
        LD B,0
        CALL tledge1            ; any edge
        JR NC,tlidle
        LD H,0                  ; then 256 pilot pairs in a row
tlpilot:
        LD B,PILOT_B0
        CALL tledge2
        JR NC,tlidle
        LD A,PILOT_B0+PILOT_LEAST
        CP B
        JR NC,tlsearch          ; too short for the pilot tone
        INC H
        JR NZ,tlpilot
tlsync: LD B,SYNC_B0
        CALL tledge1
        JR NC,tlidle
        LD A,B
        CP SYNC_B0+SYNC_LIMIT
        JR NC,tlsync            ; still the pilot tone
        CALL tledge1            ; the second sync pulse
        JR NC,tlidle
        LD A,C                  ; data: magenta and green stripes
        XOR 01h
        LD C,A
        CALL tlbyte             ; the flag byte
        JR NC,tlfail
        LD A,(tlwantflag)
        CP L
        JR NZ,tlfail
        LD H,L                  ; the parity so far
tlnext: LD A,D
        OR E
        JR Z,tlparity
        CALL tlbyte
        JR NC,tlfail
        LD (IX+0),L
        INC IX
        DEC DE
        LD A,H
        XOR L
        LD H,A
        JR tlnext
tlparity:
        CALL tlbyte             ; the parity byte makes it 0
        JR NC,tlfail
        LD A,H
        XOR L
        JR NZ,tlfail
        SCF
        RET
tlfail: AND A
        RET
tlidle: LD A,7Fh                ; nothing or noise: SPACE stops, else search on
        IN A,(0FEh)
        RRA
        JR C,tlsearch
        RET                     ; carry clear: tlldend reports BREAK

; Eight bits into L, each from the length of a pair of pulses.
tlbyte: LD L,01h                ; a marker bit that leaves after the eighth
tlbit:  LD B,BIT_B0
        CALL tledge2
        RET NC
        LD A,BIT_B0+BIT_LIMIT
        CP B                    ; carry: longer than the limit, a 1 bit
        RL L
        JR NC,tlbit
        RET

; Waits for the next edge (tledge2: the next two), counting the samples in
; B. Carry clear on a time-out (B ran out) or SPACE.
tledge2:
        CALL tledge1
        RET NC
tledge1:
        LD A,EDGE_DELAY
tlwait: DEC A
        JR NZ,tlwait
        AND A
tlsample:
        INC B
        RET Z
        LD A,7Fh
        IN A,(0FEh)
        RRA
        RET NC
        XOR C
        AND 20h
        JR Z,tlsample
        LD A,C                  ; an edge: the other level is expected next,
        CPL                     ; and the border shows the other colour
        LD C,A
        AND 07h
        OR 08h
        OUT (0FEh),A
        SCF
        RET

; The border back, interrupts on, and BREAK when SPACE is held.
tlldend:
        PUSH AF
        LD A,(SV_BORDCR)
        AND 38h
        RRCA
        RRCA
        RRCA
        OUT (0FEh),A
        LD A,7Fh
        IN A,(0FEh)
        RRA
        EI
        JR NC,tlbreak
        POP AF
        RET
tlbreak:
        RST 08h
        DEFB REPORT_D

; ---- Working storage -------------------------------------------------------
tlwantflag:
        DEFB 0
tlwanttype:
        DEFB 0
tlwantlen:
        DEFB 0
tlhasstart:
        DEFB 0
tlhaslength:
        DEFB 0
tlwantstart:
        DEFW 0
tlwantlength:
        DEFW 0
tlwantname:
        DEFS 10,' '
tlheader:
        DEFS 17,0
