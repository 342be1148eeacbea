// SpecEm snapshots (.prg): a 256-byte header holding most registers, then the
// 48K RAM. R, F, A and PC were pushed on the stack when the snapshot was
// taken and are read back from it. There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

constexpr size_t prgheadersize = 256;
constexpr size_t prgfilesize = prgheadersize + 49152;

// True on success; a file of another size or a stack outside 4000h..FFF8h
// gives false.
bool readprgfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size);

void registerprgreaders(Treadertable& table);
