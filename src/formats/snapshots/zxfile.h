// KGB snapshots (.zx): 49284 bytes of memory from 3F7Ch (the last 132 bytes
// of the ROM area and the 48K RAM), then a register block of 202 bytes (as the
// KGB emulator writes it) or 194 bytes (WinSpecEm), its words big-endian.
// There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

constexpr size_t zxmemorysize = 49284;
constexpr int32_t zxmemoryaddress = 0x3F7C;
constexpr size_t zxkgbregisters = 202;
constexpr size_t zxwinspecemregisters = 194;

// True on success; a file of another size gives false.
bool readzxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size);

void registerzxreaders(Treadertable& table);
