// BASIC programs as text in the BASIC text file format of the BASin tool
// (".bas"), read and written, and BASin's code and data files (".bsc",
// ".bsd": a 17-byte tape header and the body), read. A text file is program
// lines with line numbers or labels, "auto" for the autostart line, "Var"
// lines for the variables area and "#" comments, with backslash escapes for
// the characters text cannot hold; it becomes a program header and the
// program data of the block list, and a program of the block list becomes a
// text file again.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;

// Result codes of the code, data and text file readers and the writer;
// code n shows basresultmessages[n].
enum Tbasresult : int {
    bas_ok = 0,
    bas_endoffile = 1,
    bas_readerror = 2,
    bas_datalength = 3,
    bas_arrayindicator = 4,
    bas_headermismatch = 5,
    bas_missingbody = 6,
    bas_headersize = 7,
    bas_internalerror = 8,
    bas_programtoobig = 9,
    bas_bodywithoutheader = 10,
    bas_byteheadermismatch = 11,
    bas_missingcodebody = 12,
    bas_writeerror = 13,
    bas_badcode = 14,
    bas_toomanyprograms = 15,
    bas_toomanycode = 16,
    bas_linenumber = 17,
    bas_lineorder = 18,
    bas_textunreadable = 19,
    bas_nolines = 20,
};
extern const std::string_view basresultmessages[21];

// Reads a BASIC text file; the name (without folder) gives the program's
// name. errortext is empty on success; with showerrors a failure's text is
// also shown. Gives whether it succeeded.
bool readbasfile(std::string_view filename, TSpectrumFile& file, TMemoryStream& stream,
                 std::string& errortext, bool showerrors, std::string_view crctext, int64_t size);
Tbasresult readbscfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showerrors, int64_t size);
Tbasresult readbsdfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showerrors, int64_t size);

// Writes the one program of the block list as a BASIC text file. Records the
// format cannot carry set skipped (their indexes go into skippedrecords when
// given), so does a program or variables area that could not be listed to
// its end. message, when given, gets the failure's text.
Tbasresult writebasfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showerrors,
                 std::vector<int>* skippedrecords = nullptr, std::string* message = nullptr);

// The text of one program: name, program and variables bytes, the program's
// length, the autostart line (-1 none) and the variables' length.
void WriteBASText(std::string_view name, std::string_view data, int32_t programlength,
                  int32_t autostart, int32_t variableslength, TStringList& lines);

class Treadertable;
// The load dispatch's rows for BASIC text, code and data files.
void registerbasicreaders(Treadertable& table);
class Twritertable;
// The save dispatch's row for BASIC text files.
void registerbasicwriters(Twritertable& table);
