; ZX Spectrum 48K ROM: entry points and system variables.
;
; Written for Tamsel from the published addresses of the 48K ROM's routines
; and of its system variables. Tamsel assembles this file into the label
; table before every assembly, so a source can CALL PR_STRING or read
; LAST_K without defining them. A label of the source with the same name
; takes the source's value.

; ---- Restarts -------------------------------------------------------------
START           EQU 0000h       ; reset entry
ERROR_1         EQU 0008h       ; RST 08h: report an error
PRINT_A_1       EQU 0010h       ; RST 10h: print the character in A
GET_CHAR        EQU 0018h       ; RST 18h: the character at CH_ADD
NEXT_CHAR       EQU 0020h       ; RST 20h: advance CH_ADD and get its character
FP_CALC         EQU 0028h       ; RST 28h: the floating-point calculator
BC_SPACES       EQU 0030h       ; RST 30h: make BC bytes of room in the workspace
MASK_INT        EQU 0038h       ; RST 38h: the maskable interrupt (keyboard, FRAMES)
RESET           EQU 0066h       ; the non-maskable interrupt

; ---- Keyboard and sound ---------------------------------------------------
KEY_SCAN        EQU 028Eh       ; scan the keyboard
KEYBOARD        EQU 02BFh       ; the keyboard routine of the interrupt
BEEPER          EQU 03B5h       ; HL = period, DE = duration
BEEP            EQU 03F8h       ; the BEEP command

; ---- Tape -----------------------------------------------------------------
SA_BYTES        EQU 04C2h       ; save IX = start, DE = length, A = flag
LD_BYTES        EQU 0556h       ; load or verify IX, DE, A; carry set for load
LD_EDGE_2       EQU 05E3h       ; wait for two edges
LD_EDGE_1       EQU 05E7h       ; wait for one edge
SAVE_ETC        EQU 0605h       ; SAVE, LOAD, VERIFY and MERGE
LD_BLOCK        EQU 0802h       ; load a block with the error report

; ---- Screen and printing --------------------------------------------------
PO_MSG          EQU 0C0Ah       ; print a message from a table
CLS             EQU 0D6Bh       ; clear the whole screen
CLS_LOWER       EQU 0D6Eh       ; clear the lower part of the screen
CL_ALL          EQU 0DAFh       ; clear the screen and reset the print positions
WAIT_KEY        EQU 15D4h       ; wait for a key
CHAN_OPEN       EQU 1601h       ; open the stream in A (2 = upper screen)
SET_MIN         EQU 16B0h       ; clear the editing areas
OUT_NUM_1       EQU 1A1Bh       ; print the number in BC
PR_STRING       EQU 203Ch       ; print BC characters from DE
PIXEL_ADD       EQU 22AAh       ; the screen address of a pixel
PLOT            EQU 22DCh       ; the PLOT command
CIRCLE          EQU 2320h       ; the CIRCLE command
DRAW_LINE       EQU 24B7h       ; draw a line

; ---- BASIC and the calculator stack ---------------------------------------
NEW             EQU 11B7h       ; the NEW command
MAIN_EXEC       EQU 12A2h       ; the main execution loop
LINE_ADDR       EQU 196Eh       ; the address of a BASIC line
FIND_INT1       EQU 1E94h       ; the last value as a byte in A
FIND_INT2       EQU 1E99h       ; the last value as a word in BC
BREAK_KEY       EQU 1F54h       ; carry reset when BREAK is pressed
STK_FETCH       EQU 2BF1h       ; fetch a string's parameters
STACK_A         EQU 2D28h       ; stack the value in A
STACK_BC        EQU 2D2Bh       ; stack the value in BC
FP_TO_BC        EQU 2DA2h       ; the last value into BC
FP_TO_A         EQU 2DD5h       ; the last value into A
PRINT_FP        EQU 2DE3h       ; print the last value
CHAR_SET        EQU 3D00h       ; the character set (space first)

; ---- Memory map -----------------------------------------------------------
SCREEN          EQU 4000h       ; the display file
ATTRS           EQU 5800h       ; the attribute file
PRINTER_BUFFER  EQU 5B00h       ; the printer buffer

; ---- System variables -----------------------------------------------------
KSTATE          EQU 5C00h
LAST_K          EQU 5C08h       ; the last key pressed
REPDEL          EQU 5C09h
REPPER          EQU 5C0Ah
DEFADD          EQU 5C0Bh
K_DATA          EQU 5C0Dh
TVDATA          EQU 5C0Eh
STRMS           EQU 5C10h       ; the stream table
CHARS           EQU 5C36h       ; 256 below the character set
RASP            EQU 5C38h
PIP             EQU 5C39h
ERR_NR          EQU 5C3Ah
FLAGS           EQU 5C3Bh
TV_FLAG         EQU 5C3Ch
ERR_SP          EQU 5C3Dh
LIST_SP         EQU 5C3Fh
MODE            EQU 5C41h
NEWPPC          EQU 5C42h
NSPPC           EQU 5C44h
PPC             EQU 5C45h
SUBPPC          EQU 5C47h
BORDCR          EQU 5C48h       ; the border colour * 8
E_PPC           EQU 5C49h
VARS            EQU 5C4Bh
DEST            EQU 5C4Dh
CHANS           EQU 5C4Fh
CURCHL          EQU 5C51h
PROG            EQU 5C53h       ; the start of the BASIC program
NXTLIN          EQU 5C55h
DATADD          EQU 5C57h
E_LINE          EQU 5C59h
K_CUR           EQU 5C5Bh
CH_ADD          EQU 5C5Dh
X_PTR           EQU 5C5Fh
WORKSP          EQU 5C61h
STKBOT          EQU 5C63h
STKEND          EQU 5C65h
BREG            EQU 5C67h
MEM             EQU 5C68h
FLAGS2          EQU 5C6Ah
DF_SZ           EQU 5C6Bh
S_TOP           EQU 5C6Ch
OLDPPC          EQU 5C6Eh
OSPCC           EQU 5C70h
FLAGX           EQU 5C71h
STRLEN          EQU 5C72h
T_ADDR          EQU 5C74h
SEED            EQU 5C76h
FRAMES          EQU 5C78h       ; the frame counter (3 bytes)
UDG             EQU 5C7Bh       ; the user-defined graphics
COORDS          EQU 5C7Dh
P_POSN          EQU 5C7Fh
PR_CC           EQU 5C80h
ECHO_E          EQU 5C82h
DF_CC           EQU 5C84h
DF_CCL          EQU 5C86h
S_POSN          EQU 5C88h
SPOSNL          EQU 5C8Ah
SCR_CT          EQU 5C8Ch
ATTR_P          EQU 5C8Dh
MASK_P          EQU 5C8Eh
ATTR_T          EQU 5C8Fh
MASK_T          EQU 5C90h
P_FLAG          EQU 5C91h
MEMBOT          EQU 5C92h       ; the calculator's memory area
NMIADD          EQU 5CB0h
RAMTOP          EQU 5CB2h
P_RAMT          EQU 5CB4h
