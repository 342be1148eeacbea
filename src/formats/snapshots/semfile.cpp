// SpecEmu snapshots (reader only).
#include "formats/snapshots/semfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

// Holds one message per Tsemresult, in enum order; the empty first entry belongs to sem_ok.
const std::string_view semresultmessages[sem_resultcount] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Invalid header!",
    "Invalid file size!",
};
// Stops the build if the table and the enum differ in length.
static_assert(std::size(semresultmessages) == sem_resultcount);

namespace {

// The length is given explicitly, fixing the compared span at semsignaturesize bytes.
constexpr std::string_view semsignature{"\x05SPEC1", semsignaturesize};

// Seventeen words; A/F words hold F low and A high, the last five their value
// in the low byte.
constexpr Tregisterfield semregisterlayout[] = {
    {&Tsnapshotregisters::f, 0, 1},     {&Tsnapshotregisters::a, 1, 1},
    {&Tsnapshotregisters::bc, 2, 2},    {&Tsnapshotregisters::de, 4, 2},
    {&Tsnapshotregisters::hl, 6, 2},    {&Tsnapshotregisters::f_, 8, 1},
    {&Tsnapshotregisters::a_, 9, 1},    {&Tsnapshotregisters::bc_, 10, 2},
    {&Tsnapshotregisters::de_, 12, 2},  {&Tsnapshotregisters::hl_, 14, 2},
    {&Tsnapshotregisters::pc, 16, 2},   {&Tsnapshotregisters::sp, 18, 2},
    {&Tsnapshotregisters::ix, 20, 2},   {&Tsnapshotregisters::iy, 22, 2},
    {&Tsnapshotregisters::i, 24, 1},    {&Tsnapshotregisters::r, 26, 1},
    {&Tsnapshotregisters::iff1, 28, 1}, {&Tsnapshotregisters::iff2, 30, 1},
    {&Tsnapshotregisters::im, 32, 1},
};

// The order of the checks decides the code. A file shorter than the short form is cut off. A file
// of any other size than the two forms is refused. Only then is the signature compared, so a file
// of the wrong size never reaches sem_badheader.
Tsemresult readsem(TSpectrumFile& file, TMemoryStream& stream)
{
    const std::string_view bytes = stream.remaining();
    if (bytes.size() < semshortsize)
        return sem_endoffile;
    if (bytes.size() != semshortsize && bytes.size() != semfullsize)
        return sem_badfilesize;
    if (bytes.substr(0, semsignaturesize) != semsignature)
        return sem_badheader;
    // The RAM follows the signature directly. The tail holds the registers, then the POKE, then
    // the speed factor in the full form.
    const std::string_view memory = bytes.substr(semsignaturesize, ram48size);
    const std::string_view tail = bytes.substr(semsignaturesize + ram48size);
    const Trecordview t(tail);
    Tsnapshotregisters r;
    // Offsets in semregisterlayout are counted from the start of the tail, not of the file.
    readregisterfields(tail, 0, semregisterlayout, r);
    file.addregisterblocks(r, false);
    // The POKE's address is the word at tail offset 34 and its value the word at 36.
    file.addinfoblock(sempokeinfo, {int64_t(t.u16le(semregistersize)), int64_t(t.u16le(semregistersize + 2))},
                      false);
    // Only the full form is two bytes longer, and those bytes hold the speed factor at tail offset
    // 38.
    if (bytes.size() == semfullsize)
        file.addinfoblock(semswitch, {std::string("Speed factor"), int64_t(t.u16le(semregistersize + sempokesize))},
                          false);
    // The 48K image is stored at ramstart.
    addsnapshotmemory(file, std::string(memory), ramstart);
    stream.seek(stream.size());
    return sem_ok;
}

}  // namespace

Tsemresult readsemfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_sem, crctext, true, size);
    return reportsnapshotcode(readsem(file, stream), semresultmessages, showmessages);
}

void registersemreaders(Treadertable& table)
{
    table.add(ft_sem, codesnapshotrow<readsemfile>);
}
