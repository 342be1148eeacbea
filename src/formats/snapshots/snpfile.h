// ZX snapshots (.snp): the 48K RAM, then 31 bytes of registers. The file has
// exactly that size. There is no writer; results are the plain snapshot codes
// (snapshotlayout.h).
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;
enum Tplainsnapshotresult : int;

constexpr size_t snpregistersize = 31;
constexpr size_t snpfilesize = 49152 + snpregistersize;

Tplainsnapshotresult readsnpfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);

void registersnpreaders(Treadertable& table);
