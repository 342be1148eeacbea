// The header builders of the tape and the disk systems: one builder per
// system appends a header block of any kind it knows to a document, laid out
// from plain values by a table with one row per kind (the block type and how
// the kind fills the record's words) and described through the kind's named
// fields (model/blockfields.h), so that one describer serves every system.
// The record layouts are in headerbuilders.h. A builder that refuses its
// values appends nothing and answers false: a program and variables longer
// than 65535 bytes together (with a message), an array variable that does not
// begin with a letter, a kind the system lacks. The kinds are Theaderkind
// (model/machinestate.h).
#pragma once

#include "model/blocktypes.h"
#include "model/machinestate.h"

#include <cstdint>
#include <string>
#include <string_view>

class TSpectrumFile;
struct Tsnapshotregisters;

// What a header is built from; each kind takes the values it names. Words
// of the records take the low 16 bits of the values.
struct Theadervalues {
    std::string_view name{};
    int32_t programlength = 0, variableslength = 0, line = 0;  // programs
    std::string_view variable{};                               // arrays: "a", "a$", "a()"...
    int32_t start = 0;                                         // bytes
    int64_t length = 0;        // arrays, bytes, custom, print; M.G.T. files: the size (subdirectory: capacity)
    int32_t headertype = 0;    // custom: type byte (TR-DOS: letter; M.G.T.: the data type)
    int32_t param1 = 0;        // custom
    int64_t param2 = 0;        // custom (TR-DOS: outside 0..65535 none)
    int32_t param3 = 0;        // M.G.T. custom
    int32_t parity = 0;        // broken (+3DOS: the checksum stored)
    int32_t extent = 0;        // TR-DOS print: 256 and up connected
    int32_t autostart = 0;     // M.G.T. bytes and screens: other than 0 makes the autostart kind
    int32_t address = 0;       // M.G.T.: the memory address of programs and arrays
    int32_t mgtfiletype = 0;   // M.G.T. custom: the file type (low five bits)
    std::string_view attributes{};  // +3DOS and M.G.T. ("R" protects, "H" hides an M.G.T. file)
    std::string_view path{};        // M.G.T.: the UNIDOS subdirectory shown in front of the name
};

// 17-byte tape records with the pause given.
bool appendtapeheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& values, int32_t pause);
// The dotted name and the 128-byte +3DOS header (140 bytes; the headerless
// kind the 12-byte dotted name alone). A custom header's checksum is worked
// out, a broken one's is the parity given.
bool appenddskheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& values);
// 15-byte TR-DOS records.
bool appendtrdheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& values);
// 59-byte M.G.T. records.
bool appendmgtheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& values);

// The M.G.T. files that have no header kind elsewhere: their name, size and
// attributes. The execute file has no size.
enum Tmgtfilekind : uint8_t { mfk_opentype, mfk_execute, mfk_subdirectory, mfk_create };
bool appendmgtfileheader(TSpectrumFile& file, Tmgtfilekind kind, const Theadervalues& values);
// A 48K or 128K snapshot header with the registers (AF' is a_ and f_),
// inserted at index (-1 appends).
bool appendmgtsnapshotheader(TSpectrumFile& file, bool snapshot128k, const Theadervalues& values,
                             const Tsnapshotregisters& registers, int index);

// The description of a header of the kinds every system shares: the fields
// of the kind's shape filled from the values (the name as it is shown, the
// variable as shown) and cut to the fields the block type has.
Ttemplatevalues describeheader(int type, Theaderkind kind, const Theadervalues& values,
                               const std::string& shownvariable = {});
