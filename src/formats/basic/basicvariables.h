// The variables area that follows a Spectrum BASIC program (the variables
// saved with it): its records listed as text, one line per variable, and
// records built from names and values. The records are the ROM's own: the top
// three bits of the first byte give the kind, its low five bits the letter;
// lengths are little-endian; numbers are five-byte numbers
// (spectrumnumber.h); the byte 80h ends the area.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum Tvariablekind : uint8_t {
    vk_string = 0x40,
    vk_number = 0x60,
    vk_numberarray = 0x80,
    vk_longnumber = 0xA0,
    vk_chararray = 0xC0,
    vk_forloop = 0xE0,
};
constexpr uint8_t variablesendmarker = 0x80;

// Why a listing stopped; code n shows variablesresultmessages[n].
enum Tvariablesresult : int {
    vr_ok = 0,            // at the end marker or the end of the bytes
    vr_unknownrecord = 1, // a byte that starts no record
    vr_truncated = 2,     // a record that runs past the end
    vr_badname = 3,       // a letter outside a..z, or a name character that is none
    vr_dimensions = 4,    // no dimension, a size 0, or more elements than the bytes hold
};
extern const std::string_view variablesresultmessages[5];

// Styles of the listing: 2 is the "Var" form of BASIC text files, 1 lists
// LET, DIM and FOR statements with bracket escapes in strings, any other
// value the statements with strings as they are (keywordindex 0: keywords
// and string codes as token bytes, 1: as text).
constexpr int variablesstylebrackets = 1;
constexpr int variablesstyletext = 2;

// Lists the records from the start of the area into lines (which may be
// absent); with attributes, each line adds one of equal length made of the
// byte 56 (colour set) or 0. used is the number of bytes the listed records
// and the end marker take; the listing stops at the first record it cannot
// list and says why.
Tvariablesresult listbasicvariables(int dialect, std::string_view area, TStringList* lines,
                                    TStringList* attributes, bool colour, int style,
                                    int keywordindex, size_t* used = nullptr);

// A valid name begins with a letter, then letters, digits and blanks;
// oneletter when it is a single letter.
bool isvariablename(std::string_view name, bool& oneletter);
// A letter followed by "$".
bool isstringvariablename(std::string_view name);

// Array dimensions from a text of sizes separated by ",": each trimmed a
// whole number from 1 to 65535, 1 to 255 of them.
enum Tdimensionsresult : int {
    dim_ok = 0,
    dim_none = 1,
    dim_toomany = 2,
    dim_missingcomma = 3,
    dim_illegal = 4,
};
Tdimensionsresult parsedimensions(std::string_view text, std::vector<uint16_t>& sizes);

// The encoders give the record's bytes, or empty bytes for an invalid
// argument.
std::string encodestringvariable(std::string_view name, std::string_view text);
std::string encodechararray(std::string_view name, std::string_view dimensions, int64_t count,
                            std::string_view elements);
std::string encodenumberarray(std::string_view name, std::string_view dimensions, int64_t count,
                              std::string_view elements);
std::string encodenumvariable(std::string_view name, std::string_view number);
// Stored in lower case without blanks, as the ROM stores names.
std::string encodelongnumvariable(std::string_view name, std::string_view number);
// value, limit and step as they are, then the loop line (0..65535) and the
// statement (0..255), both in the small integer form.
std::string encodeforvariable(std::string_view name, std::string_view numbers);
