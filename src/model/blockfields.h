// The fields of the block kinds by name. A record's values are the values of
// its type's description template, joined by templatevalueseparator, and a
// reader, a writer or the composer finds one by its place in the template:
// here every place has a name (one enum per kind, or per template shape that
// several kinds share, numbered from 1 as the field accessors count), and a
// table lists the fields of every named kind with the placeholder each fills,
// so that one test can hold the names against the templates. Kinds whose
// templates end in fields the others lack (the attributes of disk headers,
// the memory address of M.G.T. headers) take the first fields of their shape.
//
// Besides the names, the timings of the ROM's tape loader, which are the
// defaults of the turbo and pure-data fields and what a PZX file plays for a
// standard block.
#pragma once

#include "model/blocktypes.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

// ---------------------------------------------------------------- the ROM's tape timings

// In T-states of the 3.5 MHz clock, and the pilot pulses a header and a data
// block begin with. The macros give the numbers to text tables that spell
// them (the composer's defaults); code uses the constants.
#define TAMSEL_ROMPILOTPULSE 2168
#define TAMSEL_ROMSYNC1PULSE 667
#define TAMSEL_ROMSYNC2PULSE 735
#define TAMSEL_ROMZEROPULSE 855
#define TAMSEL_ROMONEPULSE 1710
#define TAMSEL_ROMHEADERPILOTS 8063
#define TAMSEL_ROMDATAPILOTS 3223
#define TAMSEL_TEXTOF(value) #value
#define TAMSEL_NUMBERTEXT(value) TAMSEL_TEXTOF(value)

constexpr int32_t rompilotpulse = TAMSEL_ROMPILOTPULSE;
constexpr int32_t romsync1pulse = TAMSEL_ROMSYNC1PULSE;
constexpr int32_t romsync2pulse = TAMSEL_ROMSYNC2PULSE;
constexpr int32_t romzeropulse = TAMSEL_ROMZEROPULSE;
constexpr int32_t romonepulse = TAMSEL_ROMONEPULSE;
constexpr int32_t romheaderpilots = TAMSEL_ROMHEADERPILOTS;
constexpr int32_t romdatapilots = TAMSEL_ROMDATAPILOTS;
// The bits of the last byte a block plays when it gives none.
constexpr int32_t fullbyte = 8;

// ---------------------------------------------------------------- headers

// PROGR headers of tape, microdrive, TR-DOS, +3DOS (attributes) and M.G.T.
// (attributes, memory address).
enum Tprogramheaderfield : int { phf_name = 1, phf_program, phf_variables, phf_attributes, phf_address };
// The same with an autostart line.
enum Tprogramlineheaderfield : int {
    plf_name = 1, plf_line, plf_program, plf_variables, plf_attributes, plf_address
};
// DATA# and DATA$ headers.
enum Tarrayheaderfield : int { ahf_name = 1, ahf_variable, ahf_length, ahf_attributes, ahf_address };
// BYTES headers; M.G.T.'s autostart kind adds the autostart address.
enum Tbyteheaderfield : int { bhf_name = 1, bhf_start, bhf_length, bhf_attributes, bhf_autostart };
// SCREEN$ headers.
enum Tscreenheaderfield : int { shf_name = 1, shf_attributes, shf_autostart };
// Custom tape and +3DOS headers.
enum Tcustomheaderfield : int {
    chf_name = 1, chf_type, chf_length, chf_param1, chf_param2, chf_attributes
};
// Broken tape and +3DOS headers: the parity (+3DOS: the checksum) shown.
enum Tbrokenheaderfield : int {
    bkf_name = 1, bkf_type, bkf_length, bkf_param1, bkf_param2, bkf_parity, bkf_attributes
};
// A microdrive PRINT file.
enum Tprintheaderfield : int { prf_name = 1 };
// A +3DOS file without header, and the M.G.T. headers of a name and attributes only.
enum Tnamedheaderfield : int { nhf_name = 1, nhf_attributes };
// TR-DOS custom headers: the type letter and a parameter 2 that may be "none".
enum Ttrdcustomheaderfield : int { tcf_name = 1, tcf_type, tcf_length, tcf_param1, tcf_param2 };
// TR-DOS print files: the extent and the length.
enum Ttrdprintheaderfield : int { tpf_name = 1, tpf_extent, tpf_length };
// M.G.T. custom headers.
enum Tmgtcustomheaderfield : int {
    mcf_name = 1, mcf_filetype, mcf_datatype, mcf_length, mcf_param1, mcf_param2, mcf_param3, mcf_attributes
};
// M.G.T. OPENTYPE and CREATE files (length), UNIDOS subdirectories (capacity).
enum Tmgtsizedheaderfield : int { msf_name = 1, msf_size, msf_attributes };
// SAM files.
enum Tmgtsamfilefield : int { mff_name = 1, mff_filetype, mff_length, mff_attributes };

// ---------------------------------------------------------------- tape data and signals

// Custom, broken and broken custom data.
enum Tcustomblockfield : int { cbf_flag = 1 };
enum Tbrokenblockfield : int { bbf_parity = 1 };
enum Tbrokencustomblockfield : int { bcf_flag = 1, bcf_parity };
// The pure-data addition (TZX 14h).
enum Tpuredatafield : int { pdf_zero = 1, pdf_one, pdf_lastbits };
// The turbo-data addition (TZX 11h).
enum Tturbodatafield : int {
    tdf_pilot = 1, tdf_sync1, tdf_sync2, tdf_zero, tdf_one, tdf_pilotpulses, tdf_lastbits
};
enum Tpuretonefield : int { ptf_pulses = 1, ptf_length };
enum Tpulsefield : int { plsf_length = 1 };
enum Tdirectrecordingfield : int { drf_sample = 1, drf_lastbits };
// The C64 ROM data block (TZX 16h).
enum Tc64romfield : int {
    c64f_pilotpulses = 1, c64f_pilotwaves, c64f_sync1, c64f_sync2, c64f_zero1, c64f_zero2, c64f_one1,
    c64f_one2, c64f_xorbit, c64f_finishbyte1, c64f_finishbyte2, c64f_finishdata1, c64f_finishdata2,
    c64f_trailingpulses, c64f_trailingwaves, c64f_lastbits, c64f_endianess
};
// The C64 turbo data block (TZX 17h).
enum Tc64turbofield : int {
    c64t_zero = 1, c64t_one, c64t_additionalbits, c64t_bitsplaying, c64t_bitsvalue, c64t_leadincount,
    c64t_leadinbyte, c64t_lastbits, c64t_endianess, c64t_trailingcount, c64t_trailingbyte
};
enum Tcswrecordingfield : int { csf_rate = 1, csf_pulses };
enum Tgeneralizedsyncfield : int { gsf_symbols = 1, gsf_maxpulses };
enum Tgeneralizeddatafield : int { gdf_symbols = 1, gdf_maxpulses, gdf_totalbits, gdf_bitspersymbol };
// Pilot/sync and data symbols.
enum Tsymbolfield : int { syf_number = 1, syf_polarity, syf_pulses };
// The pilot/sync stream, a pulse list, a signal level: one text.
enum Ttextfield : int { txf_text = 1 };
enum Tpzxpausefield : int { ppf_delay = 1, ppf_level };
enum Tpzxdatafield : int { pdd_lastbits = 1, pdd_extrapulses, pdd_zero, pdd_one, pdd_level };
enum Twarajevotonefield : int { wtf_frequency = 1, wtf_lastbits };

// ---------------------------------------------------------------- TZX control and information

// The pause (20h) and the loop start (24h): one number.
enum Tcountfield : int { cnf_value = 1 };
// Jump and call: the block aimed at.
enum Tjumpfield : int { jmf_target = 1 };
enum Tselectionfield : int { slf_target = 1, slf_title };
enum Tmessagefield : int { msg_text = 1, msg_time };
enum Tarchivefield : int { arf_kind = 1, arf_text };
enum Thardwarefield : int { hwf_type = 1, hwf_id, hwf_usage };
enum Temulationfield : int { emf_name = 1, emf_value };
enum Ttrainerfield : int { trf_number = 1, trf_title };
enum Tpokefield : int { pkf_address = 1, pkf_value, pkf_page, pkf_old };
enum Tpicturefield : int { pcf_description = 1, pcf_kind };
enum Tscreenblockfield : int { sbf_description = 1, sbf_border };
enum Tcharmapfield : int { cmf_id = 1, cmf_columns, cmf_rows };
enum Timageformatfield : int { iff_width = 1, iff_height };
// A switch of a snapshot's: its name and value.
enum Tswitchfield : int { swf_name = 1, swf_value };
// A port value written in hexadecimal.
enum Thexfield : int { hxf_value = 1 };

// ---------------------------------------------------------------- the table

// What a field's placeholder takes: a text (%s), a decimal (%d) or a
// hexadecimal number (%x).
enum Tfieldkind : uint8_t { fk_text, fk_decimal, fk_hex };

struct Tblockfield {
    std::string_view name;
    Tfieldkind kind;
};

// A kind with names: its fields are the first count of the shape's list.
struct Tblockfieldrow {
    uint16_t type;
    std::span<const Tblockfield> fields;
};

// Every kind whose fields have names, one row per kind.
extern const std::span<const Tblockfieldrow> blockfieldtable;
// The row of a kind; null when its fields have no names.
const Tblockfieldrow* blockfieldsof(int type);

// A record's template values placed by field: a reader names the place of
// each value it has read. Fields left unset hold the number 0.
class Tfieldvalues {
public:
    // count: the kind's last field.
    explicit Tfieldvalues(int count) : values_(size_t(count > 0 ? count : 0)) {}
    // The same with values given by field.
    Tfieldvalues(int count, std::initializer_list<std::pair<int, Ttemplatevalue>> named) : Tfieldvalues(count)
    {
        for (const auto& [field, value] : named)
            (*this)[field] = value;
    }
    // A field outside the kind's is a fault of the caller: it throws
    // std::out_of_range rather than reach past the values.
    Ttemplatevalue& operator[](int field) { return values_.at(size_t(field - 1)); }
    const Ttemplatevalues& values() const { return values_; }
    operator const Ttemplatevalues&() const { return values_; }

private:
    Ttemplatevalues values_;
};
