// Sinclair snapshots (.sit): a 28-byte register header, then the whole 64K
// address space (ROM and RAM). The file has exactly that size. There is no
// writer; results are the plain snapshot codes (snapshotlayout.h).
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;
enum Tplainsnapshotresult : int;

constexpr size_t sitheadersize = 28;
constexpr size_t sitfilesize = sitheadersize + 65536;

Tplainsnapshotresult readsitfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);

void registersitreaders(Treadertable& table);
