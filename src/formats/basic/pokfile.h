// POK files: text files that list trainers, named groups of POKEs (address,
// value, RAM bank, original value) that give a game infinite lives and the
// like. A file is read into the same group of records a TZX "POKEs" block
// gives: a trainer list, a record per trainer, a record per POKE. There is
// no writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;

// The lines of a POK file: a line ends at CR, LF or CRLF; bytes 32..126
// stay, every other byte is dropped; the text after the last line end is a
// line too.
std::vector<std::string> poklines(std::string_view text);

// Reads a POK file from the stream's position; always true (an unreadable
// line is skipped).
bool readpokfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                 int64_t size);

class Treadertable;
// The load dispatch's row for POK files.
void registerpokreaders(Treadertable& table);
