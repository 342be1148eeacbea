// Spectrum raw code files (.raw): a 9-byte header (save type, code length,
// start address) and the code. Read into the code block at its address and a
// fixed register set (the state of the ROM's tape loader just after it loaded
// the code). There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

constexpr size_t rawheadersize = 9;

// True on success; the file type and save-type records stay when the code
// does not fit the address space or the file.
bool readrawfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size);

void registerrawreaders(Treadertable& table);
