// The instruction encoder's tables: the instruction forms (one per opcode
// shape of a real instruction, then the pseudo instructions with their
// expansions), the mnemonics with their ids and encoders, the encoder's error
// texts and the helpers around them. The matching of operands lives in
// Tz80calculator (z80calculator.cpp); evaluating, emitting and expanding in
// the assembler object (z80encoder.cpp).
#pragma once

#include "assembler/asmerrors.h"
#include "assembler/z80assembler.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Toperatorlist;

// One instruction form. A real form gives the opcode's fixed bits; a field
// left 0 is taken from the operand matcher's overrides. A pseudo form has only
// its expansion: real instructions separated by ":".
struct Tinstructionform {
    uint8_t prefixclass; // 0 none, 1 EDh, 2 CBh
    uint8_t x;
    uint8_t y;
    uint8_t z;
    uint8_t q;
    const char* expansion; // pseudo forms only
};

// Real forms, numbered from 1 (0 means no form found).
enum Tz80form : int32_t {
    fm_none = 0,
    fm_nop, fm_ldrrnn, fm_addhlrr, fm_ldbca, fm_lddea, fm_ldnnhl, fm_ldnna, fm_ldabc, fm_ldade, fm_ldhlnn,
    fm_ldann, fm_incrr, fm_decrr, fm_incr, fm_decr, fm_ldrn, fm_rlca, fm_rrca, fm_rla, fm_rra, fm_daa,
    fm_cpl, fm_scf, fm_ccf, fm_exafaf, fm_djnz, fm_jr, fm_jrcc, fm_halt, fm_ldrr,
    fm_addar, fm_adcar, fm_subr, fm_sbcar, fm_andr, fm_xorr, fm_orr, fm_cpr,
    fm_retcc, fm_pop, fm_ret, fm_exx, fm_jphl, fm_ldsphl, fm_jpcc, fm_jp, fm_outna, fm_inan, fm_exsphl,
    fm_exdehl, fm_di, fm_ei, fm_callcc, fm_push, fm_call,
    fm_addan, fm_adcan, fm_subn, fm_sbcan, fm_andn, fm_xorn, fm_orn, fm_cpn, fm_rst,
    fm_rlc, fm_rrc, fm_rl, fm_rr, fm_sla, fm_sra, fm_sll, fm_srl, fm_bit, fm_res, fm_set,
    fm_inrc, fm_infc, fm_outcr, fm_outc0, fm_sbchlrr, fm_adchlrr, fm_ldnnrr, fm_ldrrnnind, fm_neg, fm_retn,
    fm_reti, fm_im, fm_ldia, fm_ldra, fm_ldai, fm_ldar, fm_rrd, fm_rld,
    fm_ldi, fm_ldd, fm_ldir, fm_lddr, fm_cpi, fm_cpd, fm_cpir, fm_cpdr,
    fm_ini, fm_ind, fm_inir, fm_indr, fm_outi, fm_outd, fm_otir, fm_otdr,
    fm_pseudo, // the first pseudo form
};

constexpr int32_t z80realformcount = fm_pseudo - 1;
constexpr int32_t z80pseudoformcount = 128;
constexpr int32_t z80formcount = fm_pseudo + z80pseudoformcount; // with form 0

// Offsets of the pseudo forms' groups from fm_pseudo, in the order of the
// expansion table.
inline constexpr int32_t ps_rl = 0;  // RL, RR, SLA, SLL, SRA, SRL BC|DE|HL: + pair
inline constexpr int32_t ps_rr = 3;
inline constexpr int32_t ps_sla = 6;
inline constexpr int32_t ps_sll = 9;
inline constexpr int32_t ps_sra = 12;
inline constexpr int32_t ps_srl = 15;
inline constexpr int32_t ps_ldpair = 18;       // LD BC|DE|HL, BC|DE|HL|IX: + 4 * destination + source
inline constexpr int32_t ps_ldindexpair = 30;  // LD IX, BC|DE|HL
inline constexpr int32_t ps_ldindexsame = 33;  // LD IX,IX and LD IY,IY
inline constexpr int32_t ps_ldixiy = 34;
inline constexpr int32_t ps_ldiyix = 35;
inline constexpr int32_t ps_ldpairhl = 36;     // LD BC|DE,(HL)
inline constexpr int32_t ps_ldhlpair = 38;     // LD (HL),BC|DE
inline constexpr int32_t ps_ldpairindex = 40;  // LD BC|DE|HL,(IX+d)
inline constexpr int32_t ps_ldindexpair2 = 43; // LD (IX+d),BC|DE|HL
inline constexpr int32_t ps_ldipairhl = 46;    // LDI BC|DE,(HL)
inline constexpr int32_t ps_ldipairindex = 48; // LDI BC|DE|HL,(IX+d)
inline constexpr int32_t ps_ldihlpair = 51;    // LDI (HL),BC|DE
inline constexpr int32_t ps_ldiindexpair = 53; // LDI (IX+d),BC|DE|HL
inline constexpr int32_t ps_ldi = 56;          // the LDI block, offsets below
inline constexpr int32_t ps_ldd = 90;          // the LDD block
inline constexpr int32_t ps_subhl = 124;       // SUB HL, BC|DE|HL|SP

// Offsets inside the LDI and LDD blocks; registers in the order A B C D E H L.
inline constexpr int32_t pb_abc = 0;     // A,(BC)
inline constexpr int32_t pb_ade = 1;     // A,(DE)
inline constexpr int32_t pb_rhl = 2;     // r,(HL)
inline constexpr int32_t pb_rindex = 9;  // r,(IX+d)
inline constexpr int32_t pb_bca = 16;    // (BC),A
inline constexpr int32_t pb_dea = 17;    // (DE),A
inline constexpr int32_t pb_hlr = 18;    // (HL),r
inline constexpr int32_t pb_indexr = 25; // (IX+d),r
inline constexpr int32_t pb_hln = 32;    // (HL),n
inline constexpr int32_t pb_indexn = 33; // (IX+d),n

// The form table, indexed by form number (entry 0 is empty).
const Tinstructionform& instructionform(int32_t form);
// The name of a pseudo form as written ("LD BC,(IX+d)"); empty for real forms.
std::string_view pseudoformname(int32_t form);
inline bool ispseudoform(int32_t form) { return form >= fm_pseudo && form < z80formcount; }

// Mnemonic ids 1..69.
enum Tz80mnemonic : int32_t {
    mn_none = 0,
    mn_ld, mn_push, mn_pop, mn_nop, mn_ex, mn_djnz, mn_jr, mn_add, mn_inc, mn_dec, mn_rlca, mn_rrca, mn_rla,
    mn_rra, mn_daa, mn_cpl, mn_scf, mn_ccf, mn_halt, mn_adc, mn_sub, mn_sbc, mn_and, mn_xor, mn_or, mn_cp,
    mn_ret, mn_exx, mn_exa, mn_jp, mn_out, mn_in, mn_di, mn_ei, mn_call, mn_rst, mn_rlc, mn_rrc, mn_rl, mn_rr,
    mn_sla, mn_sra, mn_sll, mn_srl, mn_bit, mn_res, mn_set, mn_neg, mn_retn, mn_reti, mn_im, mn_rrd, mn_rld,
    mn_ldi, mn_ldd, mn_ldir, mn_lddr, mn_cpi, mn_cpd, mn_cpir, mn_cpdr, mn_ini, mn_ind, mn_inir, mn_indr,
    mn_outi, mn_outd, mn_otir, mn_otdr,
};
constexpr int32_t z80mnemoniccount = 69;

// The first up to four characters, the first in the lowest byte; 0 for "".
int32_t packmnemonic(std::string_view text);
// The id of a mnemonic of 1 to 4 characters in any case (SLI is SLL); 0 when none.
int32_t findmnemonic(std::string_view keyword);
// The upper-case name of a mnemonic id; empty outside 1..69.
std::string_view mnemonicname(int32_t id);
// The fixed form of a mnemonic without operands, else 0.
int32_t mnemonicform(int32_t id);
// The encoder of a mnemonic with operands, else nullptr.
Tz80encoder mnemonicencoder(int32_t id);

// The 37 names that are register and condition symbols only while an
// instruction is encoded.
extern const std::array<const char*, 37> z80reservednames;
void reservez80registers(Toperatorlist& operators);
void releasez80registers(Toperatorlist& operators);
bool z80registersreserved(const Toperatorlist& operators);

// Encodes one instruction given by mnemonic id and operand text, with the
// register names already reserved: the fixed form of a mnemonic without
// operands (its operand text ignored), else its encoder. Answers 3 for an
// unknown mnemonic.
Tasmerror encodez80mnemonic(Tz80assembler& assembler, int32_t mnemonicid, const std::string& operands);
// The same from the mnemonic's text, reserving and releasing the register
// names around it (what the statement level does for an instruction).
Tasmerror encodez80instruction(Tz80assembler& assembler, std::string_view mnemonic, const std::string& operands);

// The T-states of an instruction's bytes in the encoder's form: alternative
// 0 when the instruction has a single outcome; (0, 0) for no instruction.
Ttstatepair z80instructiontstates(const std::string& bytes);

// The replacements of the expansions: every placeholder by value (written
// with its sign when signed), every "XX" by the index register's name.
void replaceplaceholder(std::string_view placeholder, std::string& text, int32_t value, bool withsign);
void replaceindexregister(std::string_view name, std::string& text);
