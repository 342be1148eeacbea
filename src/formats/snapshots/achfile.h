// Archimedes snapshots (.ach): a 256-byte header in which most 8-bit
// registers stand in 4-byte slots, then the whole 64K address space. The
// file has exactly that size. There is no writer; results are the plain
// snapshot codes (snapshotlayout.h).
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;
enum Tplainsnapshotresult : int;

constexpr size_t achheadersize = 256;
constexpr size_t achfilesize = achheadersize + 65536;

Tplainsnapshotresult readachfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);

void registerachreaders(Treadertable& table);
