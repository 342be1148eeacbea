// The instruction encoder of the assembler object: evaluates an instruction's
// operand text with the register names reserved, lets the mnemonic's encoder
// find the instruction form, then emits the bytes of a real form or assembles
// the pieces of a pseudo instruction. T-states come from the shared opcode
// timing table.
#include "assembler/z80encoder.h"

#include "assembler/calculator.h"
#include "assembler/z80calculator.h"
#include "assembler/z80opcodes.h"

#include <algorithm>
#include <charconv>

namespace {

// Indexed by form id, with entry 0 standing for no form. emitopcode reads each entry as the prefix
// class (1 = ED, 2 = CB), x, y, z and q. For example halt {0,1,6,6,0} gives 64 + 48 + 6 = 0x76. A
// y or z of 0 lets the encoder's override fill that field, so ldrrnn {0,0,0,1,0} becomes 0x01 + 16
// * p, which is 0x11 for DE.
const Tinstructionform realforms[z80realformcount + 1] = {
    {0, 0, 0, 0, 0, nullptr}, // no form
    {0, 0, 0, 0, 0, nullptr}, // nop
    {0, 0, 0, 1, 0, nullptr}, // ldrrnn
    {0, 0, 0, 1, 1, nullptr}, // addhlrr
    {0, 0, 0, 2, 0, nullptr}, // ldbca
    {0, 0, 2, 2, 0, nullptr}, // lddea
    {0, 0, 4, 2, 0, nullptr}, // ldnnhl
    {0, 0, 6, 2, 0, nullptr}, // ldnna
    {0, 0, 1, 2, 0, nullptr}, // ldabc
    {0, 0, 3, 2, 0, nullptr}, // ldade
    {0, 0, 5, 2, 0, nullptr}, // ldhlnn
    {0, 0, 7, 2, 0, nullptr}, // ldann
    {0, 0, 0, 3, 0, nullptr}, // incrr
    {0, 0, 0, 3, 1, nullptr}, // decrr
    {0, 0, 0, 4, 0, nullptr}, // incr
    {0, 0, 0, 5, 0, nullptr}, // decr
    {0, 0, 0, 6, 0, nullptr}, // ldrn
    {0, 0, 0, 7, 0, nullptr}, // rlca
    {0, 0, 1, 7, 0, nullptr}, // rrca
    {0, 0, 2, 7, 0, nullptr}, // rla
    {0, 0, 3, 7, 0, nullptr}, // rra
    {0, 0, 4, 7, 0, nullptr}, // daa
    {0, 0, 5, 7, 0, nullptr}, // cpl
    {0, 0, 6, 7, 0, nullptr}, // scf
    {0, 0, 7, 7, 0, nullptr}, // ccf
    {0, 0, 1, 0, 0, nullptr}, // exafaf
    {0, 0, 2, 0, 0, nullptr}, // djnz
    {0, 0, 3, 0, 0, nullptr}, // jr
    {0, 0, 0, 0, 0, nullptr}, // jrcc
    {0, 1, 6, 6, 0, nullptr}, // halt
    {0, 1, 0, 0, 0, nullptr}, // ldrr
    {0, 2, 0, 0, 0, nullptr}, // addar
    {0, 2, 1, 0, 0, nullptr}, // adcar
    {0, 2, 2, 0, 0, nullptr}, // subr
    {0, 2, 3, 0, 0, nullptr}, // sbcar
    {0, 2, 4, 0, 0, nullptr}, // andr
    {0, 2, 5, 0, 0, nullptr}, // xorr
    {0, 2, 6, 0, 0, nullptr}, // orr
    {0, 2, 7, 0, 0, nullptr}, // cpr
    {0, 3, 0, 0, 0, nullptr}, // retcc
    {0, 3, 0, 1, 0, nullptr}, // pop
    {0, 3, 1, 1, 0, nullptr}, // ret
    {0, 3, 3, 1, 0, nullptr}, // exx
    {0, 3, 5, 1, 0, nullptr}, // jphl
    {0, 3, 7, 1, 0, nullptr}, // ldsphl
    {0, 3, 0, 2, 0, nullptr}, // jpcc
    {0, 3, 0, 3, 0, nullptr}, // jp
    {0, 3, 2, 3, 0, nullptr}, // outna
    {0, 3, 3, 3, 0, nullptr}, // inan
    {0, 3, 4, 3, 0, nullptr}, // exsphl
    {0, 3, 5, 3, 0, nullptr}, // exdehl
    {0, 3, 6, 3, 0, nullptr}, // di
    {0, 3, 7, 3, 0, nullptr}, // ei
    {0, 3, 0, 4, 0, nullptr}, // callcc
    {0, 3, 0, 5, 0, nullptr}, // push
    {0, 3, 1, 5, 0, nullptr}, // call
    {0, 3, 0, 6, 0, nullptr}, // addan
    {0, 3, 1, 6, 0, nullptr}, // adcan
    {0, 3, 2, 6, 0, nullptr}, // subn
    {0, 3, 3, 6, 0, nullptr}, // sbcan
    {0, 3, 4, 6, 0, nullptr}, // andn
    {0, 3, 5, 6, 0, nullptr}, // xorn
    {0, 3, 6, 6, 0, nullptr}, // orn
    {0, 3, 7, 6, 0, nullptr}, // cpn
    {0, 3, 0, 7, 0, nullptr}, // rst
    {2, 0, 0, 0, 0, nullptr}, // rlc
    {2, 0, 1, 0, 0, nullptr}, // rrc
    {2, 0, 2, 0, 0, nullptr}, // rl
    {2, 0, 3, 0, 0, nullptr}, // rr
    {2, 0, 4, 0, 0, nullptr}, // sla
    {2, 0, 5, 0, 0, nullptr}, // sra
    {2, 0, 6, 0, 0, nullptr}, // sll
    {2, 0, 7, 0, 0, nullptr}, // srl
    {2, 1, 0, 0, 0, nullptr}, // bit
    {2, 2, 0, 0, 0, nullptr}, // res
    {2, 3, 0, 0, 0, nullptr}, // set
    {1, 1, 0, 0, 0, nullptr}, // inrc
    {1, 1, 6, 0, 0, nullptr}, // infc
    {1, 1, 0, 1, 0, nullptr}, // outcr
    {1, 1, 6, 1, 0, nullptr}, // outc0
    {1, 1, 0, 2, 0, nullptr}, // sbchlrr
    {1, 1, 0, 2, 1, nullptr}, // adchlrr
    {1, 1, 0, 3, 0, nullptr}, // ldnnrr
    {1, 1, 0, 3, 1, nullptr}, // ldrrnnind
    {1, 1, 0, 4, 0, nullptr}, // neg
    {1, 1, 0, 5, 0, nullptr}, // retn
    {1, 1, 1, 5, 0, nullptr}, // reti
    {1, 1, 0, 6, 0, nullptr}, // im
    {1, 1, 0, 7, 0, nullptr}, // ldia
    {1, 1, 1, 7, 0, nullptr}, // ldra
    {1, 1, 2, 7, 0, nullptr}, // ldai
    {1, 1, 3, 7, 0, nullptr}, // ldar
    {1, 1, 4, 7, 0, nullptr}, // rrd
    {1, 1, 5, 7, 0, nullptr}, // rld
    {1, 2, 4, 0, 0, nullptr}, // ldi
    {1, 2, 5, 0, 0, nullptr}, // ldd
    {1, 2, 6, 0, 0, nullptr}, // ldir
    {1, 2, 7, 0, 0, nullptr}, // lddr
    {1, 2, 4, 1, 0, nullptr}, // cpi
    {1, 2, 5, 1, 0, nullptr}, // cpd
    {1, 2, 6, 1, 0, nullptr}, // cpir
    {1, 2, 7, 1, 0, nullptr}, // cpdr
    {1, 2, 4, 2, 0, nullptr}, // ini
    {1, 2, 5, 2, 0, nullptr}, // ind
    {1, 2, 6, 2, 0, nullptr}, // inir
    {1, 2, 7, 2, 0, nullptr}, // indr
    {1, 2, 4, 3, 0, nullptr}, // outi
    {1, 2, 5, 3, 0, nullptr}, // outd
    {1, 2, 6, 3, 0, nullptr}, // otir
    {1, 2, 7, 3, 0, nullptr}, // otdr
};

// A pseudo instruction: entry i of pseudoforms belongs to form fm_pseudo + i, because
// instructionform and pseudoformname subtract fm_pseudo.
struct Tpseudoform {
    // The instruction as written in source, which pseudoformname returns.
    const char* name;
    // Real instructions separated by ':', with the placeholders described below; encodeinstruction
    // encodes each piece in turn and joins the bytes.
    const char* expansion;
};

// "XX" becomes IX or IY, "$" the displacement and "$$" the displacement + 1
// (both with their sign), "N$" the byte operand.
const Tpseudoform pseudoforms[z80pseudoformcount] = {
    {"RL BC", "RL C:RL B"}, // 0
    {"RL DE", "RL E:RL D"}, // 1
    {"RL HL", "RL L:RL H"}, // 2
    {"RR BC", "RR B:RR C"}, // 3
    {"RR DE", "RR D:RR E"}, // 4
    {"RR HL", "RR H:RR L"}, // 5
    {"SLA BC", "SLA C:RL B"}, // 6
    {"SLA DE", "SLA E:RL D"}, // 7
    {"SLA HL", "ADD HL,HL"}, // 8
    {"SLL BC", "SLL C:RL B"}, // 9
    {"SLL DE", "SLL E:RL D"}, // 10
    {"SLL HL", "SLL L:RL H"}, // 11
    {"SRA BC", "SRA B:RR C"}, // 12
    {"SRA DE", "SRA D:RR E"}, // 13
    {"SRA HL", "SRA H:RR L"}, // 14
    {"SRL BC", "SRL B:RR C"}, // 15
    {"SRL DE", "SRL D:RR E"}, // 16
    {"SRL HL", "SRL H:RR L"}, // 17
    {"LD BC,BC", "LD B,B:LD C,C"}, // 18
    {"LD BC,DE", "LD B,D:LD C,E"}, // 19
    {"LD BC,HL", "LD B,H:LD C,L"}, // 20
    {"LD BC,IX", "LD B,XXH:LD C,XXL"}, // 21
    {"LD DE,BC", "LD D,B:LD E,C"}, // 22
    {"LD DE,DE", "LD D,D:LD E,E"}, // 23
    {"LD DE,HL", "LD D,H:LD E,L"}, // 24
    {"LD DE,IX", "LD D,XXH:LD E,XXL"}, // 25
    {"LD HL,BC", "LD H,B:LD L,C"}, // 26
    {"LD HL,DE", "LD H,D:LD L,E"}, // 27
    {"LD HL,HL", "LD H,H:LD L,L"}, // 28
    {"LD HL,IX", "PUSH XX:POP HL"}, // 29
    {"LD IX,BC", "LD XXH,B:LD XXL,C"}, // 30
    {"LD IX,DE", "LD XXH,D:LD XXL,E"}, // 31
    {"LD IX,HL", "PUSH HL:POP XX"}, // 32
    {"LD IX,IX", "LD XXH,XXH:LD XXL,XXL"}, // 33
    {"LD IX,IY", "PUSH IY:POP IX"}, // 34
    {"LD IY,IX", "PUSH IX:POP IY"}, // 35
    {"LD BC,(HL)", "LD C,(HL):INC HL:LD B,(HL):DEC HL"}, // 36
    {"LD DE,(HL)", "LD E,(HL):INC HL:LD D,(HL):DEC HL"}, // 37
    {"LD (HL),BC", "LD (HL),C:INC HL:LD (HL),B:DEC HL"}, // 38
    {"LD (HL),DE", "LD (HL),E:INC HL:LD (HL),D:DEC HL"}, // 39
    {"LD BC,(IX+d)", "LD C,(XX$):LD B,(XX$$)"}, // 40
    {"LD DE,(IX+d)", "LD E,(XX$):LD D,(XX$$)"}, // 41
    {"LD HL,(IX+d)", "LD L,(XX$):LD H,(XX$$)"}, // 42
    {"LD (IX+d),BC", "LD (XX$),C:LD (XX$$),B"}, // 43
    {"LD (IX+d),DE", "LD (XX$),E:LD (XX$$),D"}, // 44
    {"LD (IX+d),HL", "LD (XX$),L:LD (XX$$),H"}, // 45
    {"LDI BC,(HL)", "LD C,(HL):INC HL:LD B,(HL):INC HL"}, // 46
    {"LDI DE,(HL)", "LD E,(HL):INC HL:LD D,(HL):INC HL"}, // 47
    {"LDI BC,(IX+d)", "LD C,(XX$):INC XX:LD B,(XX$):INC XX"}, // 48
    {"LDI DE,(IX+d)", "LD E,(XX$):INC XX:LD D,(XX$):INC XX"}, // 49
    {"LDI HL,(IX+d)", "LD L,(XX$):INC XX:LD H,(XX$):INC XX"}, // 50
    {"LDI (HL),BC", "LD (HL),C:INC HL:LD (HL),B:INC HL"}, // 51
    {"LDI (HL),DE", "LD (HL),E:INC HL:LD (HL),D:INC HL"}, // 52
    {"LDI (IX+d),BC", "LD (XX$),C:INC XX:LD (XX$),B:INC XX"}, // 53
    {"LDI (IX+d),DE", "LD (XX$),E:INC XX:LD (XX$),D:INC XX"}, // 54
    {"LDI (IX+d),HL", "LD (XX$),L:INC XX:LD (XX$),H:INC XX"}, // 55
    {"LDI A,(BC)", "LD A,(BC):INC BC"}, // 56
    {"LDI A,(DE)", "LD A,(DE):INC DE"}, // 57
    {"LDI A,(HL)", "LD A,(HL):INC HL"}, // 58
    {"LDI B,(HL)", "LD B,(HL):INC HL"}, // 59
    {"LDI C,(HL)", "LD C,(HL):INC HL"}, // 60
    {"LDI D,(HL)", "LD D,(HL):INC HL"}, // 61
    {"LDI E,(HL)", "LD E,(HL):INC HL"}, // 62
    {"LDI H,(HL)", "LD H,(HL):INC HL"}, // 63
    {"LDI L,(HL)", "LD L,(HL):INC HL"}, // 64
    {"LDI A,(IX+d)", "LD A,(XX$):INC XX"}, // 65
    {"LDI B,(IX+d)", "LD B,(XX$):INC XX"}, // 66
    {"LDI C,(IX+d)", "LD C,(XX$):INC XX"}, // 67
    {"LDI D,(IX+d)", "LD D,(XX$):INC XX"}, // 68
    {"LDI E,(IX+d)", "LD E,(XX$):INC XX"}, // 69
    {"LDI H,(IX+d)", "LD H,(XX$):INC XX"}, // 70
    {"LDI L,(IX+d)", "LD L,(XX$):INC XX"}, // 71
    {"LDI (BC),A", "LD (BC),A:INC BC"}, // 72
    {"LDI (DE),A", "LD (DE),A:INC DE"}, // 73
    {"LDI (HL),A", "LD (HL),A:INC HL"}, // 74
    {"LDI (HL),B", "LD (HL),B:INC HL"}, // 75
    {"LDI (HL),C", "LD (HL),C:INC HL"}, // 76
    {"LDI (HL),D", "LD (HL),D:INC HL"}, // 77
    {"LDI (HL),E", "LD (HL),E:INC HL"}, // 78
    {"LDI (HL),H", "LD (HL),H:INC HL"}, // 79
    {"LDI (HL),L", "LD (HL),L:INC HL"}, // 80
    {"LDI (IX+d),A", "LD (XX$),A:INC XX"}, // 81
    {"LDI (IX+d),B", "LD (XX$),B:INC XX"}, // 82
    {"LDI (IX+d),C", "LD (XX$),C:INC XX"}, // 83
    {"LDI (IX+d),D", "LD (XX$),D:INC XX"}, // 84
    {"LDI (IX+d),E", "LD (XX$),E:INC XX"}, // 85
    {"LDI (IX+d),H", "LD (XX$),H:INC XX"}, // 86
    {"LDI (IX+d),L", "LD (XX$),L:INC XX"}, // 87
    {"LDI (HL),n", "LD (HL),N$:INC HL"}, // 88
    {"LDI (IX+d),n", "LD (XX$),N$:INC XX"}, // 89
    {"LDD A,(BC)", "LD A,(BC):DEC BC"}, // 90
    {"LDD A,(DE)", "LD A,(DE):DEC DE"}, // 91
    {"LDD A,(HL)", "LD A,(HL):DEC HL"}, // 92
    {"LDD B,(HL)", "LD B,(HL):DEC HL"}, // 93
    {"LDD C,(HL)", "LD C,(HL):DEC HL"}, // 94
    {"LDD D,(HL)", "LD D,(HL):DEC HL"}, // 95
    {"LDD E,(HL)", "LD E,(HL):DEC HL"}, // 96
    {"LDD H,(HL)", "LD H,(HL):DEC HL"}, // 97
    {"LDD L,(HL)", "LD L,(HL):DEC HL"}, // 98
    {"LDD A,(IX+d)", "LD A,(XX$):DEC XX"}, // 99
    {"LDD B,(IX+d)", "LD B,(XX$):DEC XX"}, // 100
    {"LDD C,(IX+d)", "LD C,(XX$):DEC XX"}, // 101
    {"LDD D,(IX+d)", "LD D,(XX$):DEC XX"}, // 102
    {"LDD E,(IX+d)", "LD E,(XX$):DEC XX"}, // 103
    {"LDD H,(IX+d)", "LD H,(XX$):DEC XX"}, // 104
    {"LDD L,(IX+d)", "LD L,(XX$):DEC XX"}, // 105
    {"LDD (BC),A", "LD (BC),A:DEC BC"}, // 106
    {"LDD (DE),A", "LD (DE),A:DEC DE"}, // 107
    {"LDD (HL),A", "LD (HL),A:DEC HL"}, // 108
    {"LDD (HL),B", "LD (HL),B:DEC HL"}, // 109
    {"LDD (HL),C", "LD (HL),C:DEC HL"}, // 110
    {"LDD (HL),D", "LD (HL),D:DEC HL"}, // 111
    {"LDD (HL),E", "LD (HL),E:DEC HL"}, // 112
    {"LDD (HL),H", "LD (HL),H:DEC HL"}, // 113
    {"LDD (HL),L", "LD (HL),L:DEC HL"}, // 114
    {"LDD (IX+d),A", "LD (XX$),A:DEC XX"}, // 115
    {"LDD (IX+d),B", "LD (XX$),B:DEC XX"}, // 116
    {"LDD (IX+d),C", "LD (XX$),C:DEC XX"}, // 117
    {"LDD (IX+d),D", "LD (XX$),D:DEC XX"}, // 118
    {"LDD (IX+d),E", "LD (XX$),E:DEC XX"}, // 119
    {"LDD (IX+d),H", "LD (XX$),H:DEC XX"}, // 120
    {"LDD (IX+d),L", "LD (XX$),L:DEC XX"}, // 121
    {"LDD (HL),n", "LD (HL),N$:DEC HL"}, // 122
    {"LDD (IX+d),n", "LD (XX$),N$:DEC XX"}, // 123
    {"SUB HL,BC", "OR A:SBC HL,BC"}, // 124
    {"SUB HL,DE", "OR A:SBC HL,DE"}, // 125
    {"SUB HL,HL", "OR A:SBC HL,HL"}, // 126
    {"SUB HL,SP", "OR A:SBC HL,SP"}, // 127
};

// A mnemonic's id is its position in mnemonics plus one; findmnemonic, mnemonicname, mnemonicform
// and mnemonicencoder all rely on that.
struct Tmnemonicentry {
    const char* name;
    // When nonzero, encodez80mnemonic emits this form directly and never looks at the operand
    // text.
    int32_t form;        // mnemonics without operands
    // Member of the calculator that sets the form (and the operand fields) from the evaluated
    // operands; nullptr when form is used.
    Tz80encoder encoder; // the others
};

// Names are at most four characters, since packmnemonic and findmnemonic only compare four.
const Tmnemonicentry mnemonics[z80mnemoniccount] = {
    {"LD", 0, &Tz80calculator::encodeld},
    {"PUSH", 0, &Tz80calculator::encodepush},
    {"POP", 0, &Tz80calculator::encodepop},
    {"NOP", fm_nop, nullptr},
    {"EX", 0, &Tz80calculator::encodeex},
    {"DJNZ", 0, &Tz80calculator::encodedjnz},
    {"JR", 0, &Tz80calculator::encodejr},
    {"ADD", 0, &Tz80calculator::encodeadd},
    {"INC", 0, &Tz80calculator::encodeinc},
    {"DEC", 0, &Tz80calculator::encodedec},
    {"RLCA", fm_rlca, nullptr},
    {"RRCA", fm_rrca, nullptr},
    {"RLA", fm_rla, nullptr},
    {"RRA", fm_rra, nullptr},
    {"DAA", fm_daa, nullptr},
    {"CPL", fm_cpl, nullptr},
    {"SCF", fm_scf, nullptr},
    {"CCF", fm_ccf, nullptr},
    {"HALT", fm_halt, nullptr},
    {"ADC", 0, &Tz80calculator::encodeadc},
    {"SUB", 0, &Tz80calculator::encodesub},
    {"SBC", 0, &Tz80calculator::encodesbc},
    {"AND", 0, &Tz80calculator::encodeand},
    {"XOR", 0, &Tz80calculator::encodexor},
    {"OR", 0, &Tz80calculator::encodeor},
    {"CP", 0, &Tz80calculator::encodecp},
    {"RET", 0, &Tz80calculator::encoderet},
    {"EXX", fm_exx, nullptr},
    {"EXA", fm_exafaf, nullptr},
    {"JP", 0, &Tz80calculator::encodejp},
    {"OUT", 0, &Tz80calculator::encodeout},
    {"IN", 0, &Tz80calculator::encodein},
    {"DI", fm_di, nullptr},
    {"EI", fm_ei, nullptr},
    {"CALL", 0, &Tz80calculator::encodecall},
    {"RST", 0, &Tz80calculator::encoderst},
    {"RLC", 0, &Tz80calculator::encoderlc},
    {"RRC", 0, &Tz80calculator::encoderrc},
    {"RL", 0, &Tz80calculator::encoderl},
    {"RR", 0, &Tz80calculator::encoderr},
    {"SLA", 0, &Tz80calculator::encodesla},
    {"SRA", 0, &Tz80calculator::encodesra},
    {"SLL", 0, &Tz80calculator::encodesll},
    {"SRL", 0, &Tz80calculator::encodesrl},
    {"BIT", 0, &Tz80calculator::encodebit},
    {"RES", 0, &Tz80calculator::encoderes},
    {"SET", 0, &Tz80calculator::encodeset},
    {"NEG", fm_neg, nullptr},
    {"RETN", fm_retn, nullptr},
    {"RETI", fm_reti, nullptr},
    {"IM", 0, &Tz80calculator::encodeim},
    {"RRD", fm_rrd, nullptr},
    {"RLD", fm_rld, nullptr},
    {"LDI", 0, &Tz80calculator::encodeldi},
    {"LDD", 0, &Tz80calculator::encodeldd},
    {"LDIR", fm_ldir, nullptr},
    {"LDDR", fm_lddr, nullptr},
    {"CPI", fm_cpi, nullptr},
    {"CPD", fm_cpd, nullptr},
    {"CPIR", fm_cpir, nullptr},
    {"CPDR", fm_cpdr, nullptr},
    {"INI", fm_ini, nullptr},
    {"IND", fm_ind, nullptr},
    {"INIR", fm_inir, nullptr},
    {"INDR", fm_indr, nullptr},
    {"OUTI", fm_outi, nullptr},
    {"OUTD", fm_outd, nullptr},
    {"OTIR", fm_otir, nullptr},
    {"OTDR", fm_otdr, nullptr},
};

// Pieces of a pseudo instruction are real instructions; a pseudo instruction
// never expands into another, so this bounds the nesting all the same.
constexpr int maxexpansiondepth = 2;
// Counts nested pseudo expansions in encodeinstruction; it is per thread, so assemblers running on
// other threads do not share the count, and at maxexpansiondepth a further expansion is refused
// with ae_syntax.
thread_local int expansiondepth = 0;

// ASCII only, with no locale lookup; anything outside a to z is returned unchanged.
char upperchar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Formats a placeholder value: with withsign a non-negative value gets a '+', so 5 gives "+5", 0
// gives "+0" and -3 stays "-3", which turns "(XX$)" into "(IX+5)" or "(IX-3)".
std::string signedtext(int32_t value, bool withsign)
{
    // An int32_t needs at most 11 characters, so to_chars cannot run out of room.
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator; the text runs up to result.ptr.
    std::string text(buffer, result.ptr);
    if (withsign && value >= 0)
        text.insert(text.begin(), '+');
    return text;
}

// Replaces every occurrence of from, one at a time. An empty from returns at once, since find
// would match it at position 0 forever.
void replacefirstuntilnone(std::string& text, std::string_view from, const std::string& to)
{
    // Searching from the start each time, as the replacement may itself form
    // a new occurrence together with what follows.
    if (from.empty())
        return;
    // At most 64 replacements, so a to that itself contains from cannot loop without end.
    for (int guard = 0; guard < 64; ++guard) {
        const size_t at = text.find(from);
        if (at == std::string::npos)
            return;
        text.replace(at, from.size(), to);
    }
}

} // namespace

// --- tables -------------------------------------------------------------------

const Tinstructionform& instructionform(int32_t form)
{
    // Returned for form 0, for ids past the real forms and for anything that is not a pseudo form;
    // it is static so a reference can be returned.
    static const Tinstructionform none{0, 0, 0, 0, 0, nullptr};
    // Built once, on the first call; the language makes this static initialization run a single
    // time even with several threads.
    static const auto pseudotable = [] {
        // Every encoding field is left zero; a pseudo form only carries its expansion.
        std::array<Tinstructionform, z80pseudoformcount> table{};
        for (int i = 0; i < z80pseudoformcount; ++i)
            table[i] = {0, 0, 0, 0, 0, pseudoforms[i].expansion};
        return table;
    }();
    // Real forms are 1 through z80realformcount, matching the indexing of realforms.
    if (form > 0 && form <= z80realformcount)
        return realforms[form];
    if (ispseudoform(form))
        return pseudotable[form - fm_pseudo];
    return none;
}

std::string_view pseudoformname(int32_t form)
{
    // Non-pseudo forms get an empty name.
    return ispseudoform(form) ? pseudoforms[form - fm_pseudo].name : "";
}

// Packs up to four characters little-endian into one integer, so "LD" gives 0x4C | 0x44 << 8 =
// 0x444C. Characters past the fourth are ignored, and unused high bytes stay zero.
int32_t packmnemonic(std::string_view text)
{
    // Each char goes through uint8_t before the shift, so bytes of 0x80 and above do not
    // sign-extend into the higher bytes.
    uint32_t packed = 0;
    for (size_t i = 0; i < text.size() && i < 4; ++i)
        packed |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return static_cast<int32_t>(packed);
}

int32_t findmnemonic(std::string_view keyword)
{
    // (packed name, id) in ascending order: every statement's first word is
    // looked up here, a binary search beats a walk over all mnemonics.
    static const auto sorted = [] {
        // Pairs of (packed name, id), where ids start at 1.
        std::array<std::pair<int32_t, int32_t>, z80mnemoniccount> table{};
        for (int i = 0; i < z80mnemoniccount; ++i)
            table[i] = {packmnemonic(mnemonics[i].name), i + 1};
        // Pairs sort by key and then by id, which lower_bound below relies on.
        std::sort(table.begin(), table.end());
        return table;
    }();
    // A keyword longer than four characters can be no mnemonic; the check also keeps the copy
    // within upper.
    if (keyword.empty() || keyword.size() > 4)
        return mn_none;
    char upper[4];
    for (size_t i = 0; i < keyword.size(); ++i)
        upper[i] = upperchar(keyword[i]);
    const std::string_view name(upper, keyword.size());
    // SLI is accepted as another spelling of SLL.
    if (name == "SLI")
        return mn_sll;
    const int32_t key = packmnemonic(name);
    // The first of equal names is the one with the lowest id.
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), std::pair<int32_t, int32_t>(key, 0));
    return found != sorted.end() && found->first == key ? found->second : mn_none;
}

// An id out of range, mn_none included, gives an empty name; mnemonicform and mnemonicencoder
// likewise give 0 and nullptr.
std::string_view mnemonicname(int32_t id)
{
    return id >= 1 && id <= z80mnemoniccount ? mnemonics[id - 1].name : "";
}

int32_t mnemonicform(int32_t id) { return id >= 1 && id <= z80mnemoniccount ? mnemonics[id - 1].form : 0; }

Tz80encoder mnemonicencoder(int32_t id)
{
    return id >= 1 && id <= z80mnemoniccount ? mnemonics[id - 1].encoder : nullptr;
}


// --- reserved register names ----------------------------------------------------

const std::array<const char*, 37> z80reservednames = {
    "a",  "b",  "c",  "d",  "e",  "h",  "l",  "f",  "ixh", "ixl", "iyh", "iyl", "xl", "lx",     "yl", "ly", "xh", "hx", "yh",
    "hy", "bc", "de", "hl", "sp", "ix", "iy", "af", "i",   "r",   "\xB4", "nc", "z", "nz", "pe", "po", "p", "m"};

// Adds the register and condition names as handlerless symbols. The list is built on the first
// call and then handed to operators.addshared on every call.
void reservez80registers(Toperatorlist& operators)
{
    // The names as symbols without a handler, made once and shared.
    static const Toperatorlist* const names = [] {
        auto* table = new Toperatorlist;
        table->beginupdate();
        for (const char* name : z80reservednames)
            table->addsymbol(name, 240, nullptr);
        table->endupdate();
        return table;
    }();
    operators.addshared(*names);
}

// Removes each reserved name as a symbol. The removals are bracketed by beginupdate and endupdate,
// so the list is updated once for the whole batch.
void releasez80registers(Toperatorlist& operators)
{
    operators.beginupdate();
    for (const char* name : z80reservednames)
        operators.removeoperator(name, ok_symbol);
    operators.endupdate();
}

// Only "hl" is looked up; its presence is taken to mean that the whole set is reserved.
bool z80registersreserved(const Toperatorlist& operators)
{
    return operators.findoperator("hl", ok_symbol) != nullptr;
}

// A fixed form wins over an encoder. An id with neither, such as mn_none for an unknown piece of
// an expansion, gives ae_unknowncommand.
Tasmerror encodez80mnemonic(Tz80assembler& assembler, int32_t mnemonicid, const std::string& operands)
{
    if (const int32_t form = mnemonicform(mnemonicid))
        return assembler.emitform(form);
    if (const Tz80encoder encoder = mnemonicencoder(mnemonicid))
        return assembler.encodeinstruction(operands, encoder);
    return ae_unknowncommand;
}

// Clears the output first, so a failing call leaves no stale bytes or T-states behind.
Tasmerror encodez80instruction(Tz80assembler& assembler, std::string_view mnemonic, const std::string& operands)
{
    assembler.codebytes.clear();
    assembler.tstates = {};
    const int32_t id = findmnemonic(mnemonic);
    if (id == mn_none)
        return ae_unknowncommand;
    // The names are reserved only if they are not already present, and are then released again. A
    // caller that reserved them itself keeps them after this call.
    const bool reserve = !z80registersreserved(*assembler.operators);
    if (reserve)
        reservez80registers(*assembler.operators);
    const Tasmerror result = encodez80mnemonic(assembler, id, operands);
    if (reserve)
        releasez80registers(*assembler.operators);
    return result;
}

void replaceplaceholder(std::string_view placeholder, std::string& text, int32_t value, bool withsign)
{
    // Every occurrence of the placeholder gets the same text.
    replacefirstuntilnone(text, placeholder, signedtext(value, withsign));
}

// Every "XX" becomes the given register, so "INC XX" becomes "INC IY".
void replaceindexregister(std::string_view name, std::string& text) { replacefirstuntilnone(text, "XX", std::string(name)); }

// --- emitting -------------------------------------------------------------------

void Tz80calculator::emitopcode(int32_t form, std::string& bytes)
{
    // Builds the bytes as optional DD/FD (indexkind 1 or 2), optional ED/CB, the opcode, the
    // displacement, then immediatebytes. For LD (IX+d),n that is DD 36 d n.
    bytes.clear();
    const Tinstructionform& f = instructionform(form);
    if (indexkind == 1)
        bytes += '\xDD';
    else if (indexkind == 2)
        bytes += '\xFD';
    if (f.prefixclass == 1)
        bytes += '\xED';
    else if (f.prefixclass == 2)
        bytes += '\xCB';
    // opcode = 64x + 8y + z + 16p + 8q. A nonzero table field beats the override, and an override
    // of 0 or less adds nothing.
    int32_t opcode = f.x * 64;
    opcode += 8 * (f.y ? f.y : (yoverride > 0 ? yoverride : 0));
    opcode += f.z ? f.z : (zoverride > 0 ? zoverride : 0);
    opcode += poverride > 0 ? poverride * 16 : 0;
    opcode += f.q * 8;
    bool displacementpending = displacementpresent;
    // DD CB d op: the displacement comes before the opcode.
    if (displacementpending && bytes.size() == 2) {
        bytes += static_cast<char>(displacement & 0xFF);
        displacementpending = false;
    }
    bytes += static_cast<char>(opcode & 0xFF);
    if (displacementpending)
        bytes += static_cast<char>(displacement & 0xFF);
    bytes += immediatebytes;
    // Only when the encoder recorded a target kind and the owner has a handler; the handler gets a
    // local copy of target.
    if (targetkind != tm_none && owner && owner->OnMarkTarget) {
        int32_t address = target;
        owner->OnMarkTarget(*owner, owner->labels, targetkind, address);
    }
}

// Reduces the shared timing lookup on the finished bytes to the normal and alternative counts.
Ttstatepair z80instructiontstates(const std::string& bytes)
{
    const Tz80timing timing = z80instructiontiming(bytes);
    return {timing.normal, timing.alternative};
}

Tasmerror Tz80assembler::emitform(int32_t form)
{
    // Operandless forms: resetting first keeps the prefix, overrides, displacement and immediates
    // of the previous instruction out of emitopcode.
    calculator->resetoperands();
    calculator->emitopcode(form, codebytes);
    tstates = z80instructiontstates(codebytes);
    return ae_ok;
}

// Bracket-removal hook. It keeps a pair at level 1 that wraps exactly one token (closing - opening
// == 2) with no operator token right before or after. So "(5)+3" may still lose its brackets,
// while a lone "(nn)" keeps them as an operand.
uint8_t Tz80assembler::keepbrackets(Tcalculator& calc, int32_t opening, bool& remove, int32_t closing)
{
    const Ttoken* open = calc.gettoken(opening);
    if (!open || open->level() != 1 || closing - opening != 2)
        return ce_ok;
    const Ttoken* before = calc.gettoken(opening - 1);
    const Ttoken* after = calc.gettoken(closing + 1);
    if ((before && before->kind() == tk_operator) || (after && after->kind() == tk_operator))
        return ce_ok;
    remove = false;
    return ce_ok;
}

// Evaluates the operands with keepbrackets installed and separators kept. It then lets the
// mnemonic's encoder choose a form, and emits it or expands a pseudo form.
Tasmerror Tz80assembler::encodeinstruction(const std::string& operands, Tz80encoder encoder)
{
    Tz80calculator& calc = *calculator;
    // The hook is swapped in and out (every instruction comes here; a copy
    // of the caller's hook would cost more than the swap).
    Tremovebracketsevent hook = [this](Tcalculator& c, int open, bool& remove, int close) {
        return keepbrackets(c, open, remove, close);
    };
    const bool previousremove = calc.removeseparators;
    // The second swap at 660 puts the caller's hook back, since hook holds it in between;
    // removeseparators is restored the same way.
    calc.OnRemoveBrackets.swap(hook);
    calc.removeseparators = false;
    const uint8_t calculated = calc.calculate(*operators, operands);
    calc.OnRemoveBrackets.swap(hook);
    calc.removeseparators = previousremove;
    if (calculated == ce_unknownidentifier)
        return ae_labelnotfound;
    // ce_notsolved and ce_aborted go on to the encoder instead of being reported as syntax errors.
    if (calculated != 0 && calculated != ce_notsolved && calculated != ce_aborted)
        return ae_syntax;

    // The encoder reports failure only through calc.error and the form it sets, so both start
    // cleared.
    calc.error = ae_ok;
    int32_t form = fm_none;
    (calc.*encoder)(form);
    if (calc.error != 0)
        return calc.error;
    // Real forms keep the operand fields the encoder just set; emitform would reset them.
    if (form > 0 && form <= z80realformcount) {
        calc.emitopcode(form, codebytes);
        tstates = z80instructiontstates(codebytes);
        return ae_ok;
    }
    // An encoder that set no form and no error means the operands fit no form of the mnemonic.
    if (!ispseudoform(form))
        return ae_syntax;

    // Every piece is encoded anew with the same calculator, so the operands
    // are saved first. The pieces are instructions by construction: they go
    // straight to the encoder, never through the directive and macro dispatch,
    // so a macro that shares a mnemonic's name cannot take them over.
    if (expansiondepth >= maxexpansiondepth)
        return ae_syntax;
    // Each piece is calculated anew with the same calculator and overwrites these fields, so they
    // are taken now.
    const uint8_t index = calc.indexkind;
    const int32_t d = calc.displacement;
    const int32_t v = calc.immediatevalue;
    const std::string expansion = instructionform(form).expansion;
    std::string gathered;
    Ttstatepair sum;
    Tasmerror result = ae_ok;
    ++expansiondepth;
    size_t start = 0;
    // <= also visits the part after the last ':'; an empty expansion yields one empty piece and
    // thus ae_unknowncommand.
    while (start <= expansion.size()) {
        size_t end = expansion.find(':', start);
        if (end == std::string::npos)
            end = expansion.size();
        std::string piece = expansion.substr(start, end - start);
        start = end + 1;
        // The order matters: "N$" and "$$" go before "$", or "$" would eat into them. With d = 5,
        // "(XX$$)" becomes "(XX+6)", whereas "$" first would give "(XX+5+5)".
        replaceplaceholder("N$", piece, v, false);
        replaceplaceholder("$$", piece, d + 1, true);
        replaceplaceholder("$", piece, d, true);
        // With IY and d = 5, "LD C,(XX$)" ends as "LD C,(IY+5)".
        if (index)
            replaceindexregister(index == 2 ? "IY" : "IX", piece);
        // The mnemonic runs up to the first blank; a piece without one has empty operand text.
        const size_t blank = piece.find(' ');
        const std::string mnemonic = piece.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : piece.substr(blank + 1);
        // encodez80mnemonic does not clear these, unlike encodez80instruction, so each piece
        // starts from empty.
        codebytes.clear();
        tstates = {};
        // Going through encodez80mnemonic rather than encodez80instruction skips re-reserving the
        // names, which the outer call already holds.
        result = encodez80mnemonic(*this, findmnemonic(mnemonic), rest);
        // On the first failing piece the loop stops, and the bytes kept are those of the earlier
        // pieces.
        if (result != 0)
            break;
        gathered += codebytes;
        addtstates(sum, tstates);
    }
    // Reached on success and after a break alike, so the depth count stays balanced.
    --expansiondepth;
    // The result is the concatenation of the pieces, so SUB HL,DE gives the bytes of OR A followed
    // by those of SBC HL,DE, with their T-states added.
    codebytes = gathered;
    tstates = sum;
    return result;
}
