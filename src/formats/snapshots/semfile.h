// SpecEmu snapshots (.sem): the signature (length byte 5 and "SPEC1"), the 48K
// RAM, the registers as seventeen 16-bit words, a POKE (address and value)
// and a speed factor. Files written without the speed factor are read as
// well. There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

// Result codes; code n shows semresultmessages[n].
enum Tsemresult : int {
    sem_ok = 0,
    sem_readerror = 1,
    sem_endoffile = 2,
    sem_badheader = 3,
    sem_badfilesize = 4,  // more than a whole file, or a speed factor cut in half
    sem_resultcount
};
extern const std::string_view semresultmessages[sem_resultcount];

constexpr size_t semsignaturesize = 6;
constexpr size_t semregistersize = 34;
constexpr size_t sempokesize = 4;
constexpr size_t semspeedsize = 2;
// The file without and with its speed factor.
constexpr size_t semshortsize = semsignaturesize + 49152 + semregistersize + sempokesize;
constexpr size_t semfullsize = semshortsize + semspeedsize;

Tsemresult readsemfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);

void registersemreaders(Treadertable& table);
