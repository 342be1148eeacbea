// SNA snapshots, 48K and 128K: reader and writer side by side.
#include "formats/snapshots/snafile.h"

#include "common/bytereader.h"
#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/blockfields.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/savedispatch.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <vector>

const std::string_view snaresultmessages[sna_resultcount] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Unable to build 48k block!",
    "Invalid stack pointer!",
    "Invalid RAM page count!",
    "Invalid file size!",
    "Error reading 128k RAM page!",
    "Missing standard registers!",
    "Missing special registers!",
    "Cannot find 48k RAM area!",
    "Cannot push program counter (pc) to stack!",
    "Internal error!",
    "File write error!",
    "Missing RAM bank of 128k additional memory!",
    "RAM bank of 128k additional memory must have 16k size!",
    undeterminedsnapshottext,
    doubledsnapshottext,
    mixedsnapshothead,
    "The memory image does not hold the RAM banks the snapshot pages at 4000h, 8000h and C000h!",
    straysnapshothead,
};
static_assert(std::size(snaresultmessages) == sna_resultcount);

const std::array<Tregisterfield, 16> snaregisterlayout = {{
    {&Tsnapshotregisters::i, 0, 1},    {&Tsnapshotregisters::hl_, 1, 2},
    {&Tsnapshotregisters::de_, 3, 2},  {&Tsnapshotregisters::bc_, 5, 2},
    {&Tsnapshotregisters::f_, 7, 1},   {&Tsnapshotregisters::a_, 8, 1},
    {&Tsnapshotregisters::hl, 9, 2},   {&Tsnapshotregisters::de, 11, 2},
    {&Tsnapshotregisters::bc, 13, 2},  {&Tsnapshotregisters::iy, 15, 2},
    {&Tsnapshotregisters::ix, 17, 2},  {&Tsnapshotregisters::r, 20, 1},
    {&Tsnapshotregisters::f, 21, 1},   {&Tsnapshotregisters::a, 22, 1},
    {&Tsnapshotregisters::sp, 23, 2},  {&Tsnapshotregisters::im, 25, 1},
}};

void readsnainterrupts(uint8_t value, Tsnapshotregisters& registers)
{
    registers.iff1 = registers.iff2 = (value >> 2) & 1;
}

uint8_t snainterruptbyte(const Tsnapshotregisters& registers)
{
    return uint8_t((registers.iff2 != 0 ? 4 : 0) | (registers.iff1 != 0 ? 1 : 0));
}

namespace {

constexpr std::string_view machine48k = "Spectrum 48k";
constexpr std::string_view machine128k = "Spectrum 128k";
constexpr std::string_view trdosswitch = "TR-DOS paged?";
constexpr int bordcr = 23624;  // system variable holding the border colour in bits 3-5
constexpr int machinemodel48k = 0;
constexpr int machinemodel128k = 1;

// The banks a 128K file stores after its extension, in ascending order: all
// but 2, 5 and the one paged at C000h.
std::vector<int> extrabanks(int paged)
{
    std::vector<int> banks;
    for (int bank = 0; bank < 8; ++bank)
        if (bank != 2 && bank != 5 && bank != paged)
            banks.push_back(bank);
    return banks;
}

// ---------------------------------------------------------------- reading

// The CRC-32 of the file's pieces as the reader takes them (the header, the
// RAM pages, the 128K extension, anything after), each worked out once, and
// with wholefile the whole file's from them (else the pages' alone).
struct Tsnacrcs {
    std::vector<uint32_t> pages;  // in the order the file holds them
    uint32_t file = 0;

    Tsnacrcs(std::string_view bytes, bool wholefile)
    {
        size_t at = 0;
        auto piece = [&](size_t count, bool page) {
            count = std::min(count, bytes.size() - at);
            uint32_t crc = 0;
            if (page || wholefile) {
                crc = calculatecrc32(bytes.data() + at, int64_t(count));
                file = at == 0 ? crc : crc32combine(file, crc, count);
            }
            at += count;
            return crc;
        };
        piece(snaheadersize, false);
        auto takepages = [&](size_t most) {
            for (size_t k = 0; k < most && bytes.size() - at >= rampagesize; ++k)
                pages.push_back(piece(rampagesize, true));
        };
        takepages(3);
        if (pages.size() == 3 && bytes.size() - at >= snaextensionsize) {
            piece(snaextensionsize, false);
            takepages(SIZE_MAX);
        }
        piece(bytes.size() - at, false);
    }
    const uint32_t* page(size_t k) const { return k < pages.size() ? &pages[k] : nullptr; }
};

// first is the record the file's own records begin at: the pages of a
// snapshot read before it into the same document are not its own.
Tsnaresult read48k(TSpectrumFile& file, int first, Tsnapshotregisters r, uint8_t border)
{
    file.addinfoblock(hardwaretype, {std::string(machine48k)}, false);
    const std::string* memory = file.make48kmemory(5, 2, 0, true, first);
    if (!memory)
        return sna_no48kblock;
    // PC is on the stack; both of its bytes must be RAM (SP 65534 holds it in
    // the last two bytes, and SP wraps to 0 after the pop).
    uint16_t sp = uint16_t(r.sp), pc;
    if (!popword(*memory, sp, pc))
        return sna_badstackpointer;
    r.sp = sp;
    r.pc = pc;
    file.addregisterblocks(r, false);
    file.addinfoblock(borderinfo, {int64_t(border)}, false);
    return sna_ok;
}

Tsnaresult read128k(TSpectrumFile& file, int first, TMemoryStream& stream, Tsnapshotregisters r, uint8_t border,
                    const Tsnacrcs& crcs)
{
    std::string extension(snaextensionsize, '\0');
    if (stream.read(extension.data(), extension.size()) != extension.size())
        return sna_readerror;
    const Trecordview x(extension);
    const uint8_t port = x.u8(2);
    r.pc = x.u16le(0);
    file.addinfoblock(hardwaretype, {std::string(machine128k)}, false);
    file.addregisterblocks(r, false);
    file.addinfoblock(borderinfo, {int64_t(border)}, false);
    file.addinfoblock(out7ffdinfo, {int64_t(port)}, false);
    file.addinfoblock(snaswitch, {std::string(trdosswitch), yesno(x.u8(3) != 0)}, false);
    const int paged = port & 7;
    file.setrampagenumber(0, paged, first);
    const std::vector<int> banks = extrabanks(paged);
    if (stream.left() % rampagesize != 0)
        return sna_badfilesize;
    if (stream.left() / rampagesize != banks.size())
        return sna_badpagecount;
    size_t piece = 3;
    for (int bank : banks)
        if (!file.readrampage(stream, bank, crcs.page(piece++)))
            return sna_badpage;
    Tpagedbanks paging;
    if (getpagedbanks(pk_128k, port, 0, paging))
        file.addpagedmemory(paging, first);
    return sna_ok;
}

Tsnaresult readsna(TSpectrumFile& file, int first, TMemoryStream& stream, const Tsnacrcs& crcs)
{
    if (stream.left() < snaheadersize)
        return sna_endoffile;
    std::string header(snaheadersize, '\0');
    if (stream.read(header.data(), header.size()) != header.size())
        return sna_readerror;
    const Trecordview h(header);
    Tsnapshotregisters r;
    readregisterfields(header, 0, snaregisterlayout, r);
    readsnainterrupts(h.u8(snainterruptoffset), r);
    const uint8_t border = h.u8(snaborderoffset);
    size_t piece = 0;
    for (int page : {5, 2, 0})
        if (!file.readrampage(stream, page, crcs.page(piece++)))
            return sna_no48kblock;
    if (stream.left() == 0)
        return read48k(file, first, r, border);
    return read128k(file, first, stream, r, border, crcs);
}

// ---------------------------------------------------------------- writing

// The TR-DOS byte: 0 without a switch record, else the record's yes or no.
bool trdosbyte(const TSpectrumFile& file, uint8_t& value)
{
    value = 0;
    const int index = file.findblocktype(snaswitch, true);
    if (index < 0)
        return true;
    std::string params;
    if (!file.getparams(index, params) || getfield(params, swf_name, templatevalueseparator) != trdosswitch)
        return false;
    const std::string answer = getfield(params, swf_value, templatevalueseparator);
    if (sametext(answer, noyestexts[0]) || sametext(answer, noyestexts[1])) {
        value = sametext(answer, noyestexts[1]) ? 1 : 0;
        return true;
    }
    return false;
}

// taken, when given, gets the records of memory the file was written from:
// the run of its 48K image and the RAM pages of the banks added to it.
Tsnaresult writesna(const TSpectrumFile& file, TMemoryStream& stream, std::vector<int>* taken = nullptr)
{
    Tsnapshotregisters r;
    if (!file.getregisters(0, file.getblockcount() - 1, r))
        return sna_nostandardregisters;
    // A value its field cannot hold counts as missing.
    if (r.pc < 0 || r.pc > 0xFFFF || r.im < 0 || r.im > 0xFF || r.iff1 < 0 || r.iff2 < 0)
        return sna_nospecialregisters;
    // Another machine of the family (a Pentagon, a +2, a +3) is written by its
    // paging: the 128K layout holds every RAM bank and the port 7FFDh value.
    // What the format has no field for (the machine's name, port 1FFDh) is
    // left behind as the rest of the state is.
    const int bypaging = r.port7ffd >= 0 ? machinemodel128k : machinemodel48k;
    int model;
    if (!file.getmachinetype(bypaging, model))
        model = bypaging;
    std::string memory;
    int first, last;
    if (!file.getmemory48k(0, file.getblockcount() - 1, memory, first, last))
        return sna_no48kram;
    if (taken)
        for (int i = first; i <= last; ++i)
            taken->push_back(i);
    int border;
    if (!file.getbordercolour(border))
        border = (uint8_t(memory[size_t(bordcr - ramstart)]) >> 3) & 7;

    std::string header(snaheadersize, '\0');
    if (!writeregisterfields(header, 0, snaregisterlayout, r))
        return sna_nostandardregisters;
    header[snainterruptoffset] = char(snainterruptbyte(r));
    header[snaborderoffset] = char(border);

    std::string out;
    if (model == machinemodel48k) {
        int32_t sp = r.sp;
        if (!pushword(memory, sp, r.pc))
            return sna_cannotpushpc;
        Tsnapshotregisters pushed = r;
        pushed.sp = sp;
        writeregisterfields(header, 0, snaregisterlayout, pushed);
        out.reserve(sna48ksize);
        out += header;
        out += memory;
        stream.write(out);
        return sna_ok;
    }

    // A 128K snapshot names its paging; without a port value it has none to give.
    if (r.port7ffd < 0 || r.port7ffd > 0xFF)
        return sna_nospecialregisters;
    uint8_t trdos;
    if (!trdosbyte(file, trdos))
        return sna_internalerror;
    const int paged = r.port7ffd & 7;
    // Bank 5 or 2 paged at C000h stands in the file twice, and readers take
    // it only where both are one bank: an image put together of another
    // machine's memory (a 48K file's) does not page it.
    if (paged == 5 || paged == 2) {
        const std::string_view image(memory);
        if (image.substr(2 * rampagesize, rampagesize) != image.substr(paged == 5 ? 0 : rampagesize, rampagesize))
            return sna_pagesdiffer;
    }
    std::vector<const std::string*> banks;
    for (int bank : extrabanks(paged)) {
        int index;
        if (!file.findrampage(bank, index))
            return sna_missingbank;
        if (file.getblocklength(index) != int32_t(rampagesize))
            return sna_badbanksize;
        if (taken)
            taken->push_back(index);
        const std::string* data = file.getblockdata(index);
        if (!data || data->size() < rampagesize)
            return sna_internalerror;
        banks.push_back(data);
    }
    std::string extension;
    TByteWriter x(extension);
    x.u16le(uint64_t(r.pc));
    x.u8(uint64_t(r.port7ffd));
    x.u8(trdos);
    out.reserve(sna48ksize + snaextensionsize + banks.size() * rampagesize);
    out += header;
    out += memory;
    out += extension;
    for (const std::string* bank : banks)
        out.append(*bank, 0, rampagesize);
    stream.write(out);
    return sna_ok;
}

}  // namespace

Tsnaresult readsnafile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size, bool workoutcrc)
{
    const int first = file.getblockcount();
    const bool wholefile = workoutcrc && crctext.empty();
    const Tsnacrcs crcs(stream.remaining(), wholefile);
    // A CRC of 0 is shown as none, as the load dispatch shows it.
    if (wholefile && crcs.file != 0)
        file.addfiletypeinfo(ft_sna, inttohex(crcs.file, 8), true, size);
    else
        file.addfiletypeinfo(ft_sna, crctext, true, size);
    return reportsnapshotcode(readsna(file, first, stream, crcs), snaresultmessages, showmessages);
}

Tsnaresult writesnafile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                        std::vector<int>* skippedrecords, std::string* note, std::string* message)
{
    skipped = false;
    // A refusal whose message names records: given to the caller to show.
    auto refuse = [&](Tsnaresult code, std::string text) {
        if (message)
            *message = std::move(text);
        else
            showsnapshotmessage(code, snaresultmessages, showmessages);
        return code;
    };
    const std::vector<Tsnapshotrange> ranges = findsnapshots(file);
    const int count = file.getblockcount();
    if (ranges.empty()) {
        // Records of a snapshot outside the files they were read with are
        // no snapshot's: written with the document's other records, they
        // could join one file's registers to another's memory.
        if (const std::vector<int> strays = straysnapshotrecords(file); !strays.empty())
            return refuse(sna_stray, straysnapshottext(file, strays));
        return reportsnapshotcode(writesna(file, stream), snaresultmessages, showmessages);
    }
    if (ranges.size() == 1 && ranges[0].determined() && ranges[0].first == 0 && ranges[0].last == count - 1 &&
        (!ranges[0].told || int(ranges[0].records.size()) == count)) {
        // The document is the snapshot. Put together by hand (not told),
        // its data blocks are memory it may not take whole: those it leaves
        // go only with the user's word.
        std::vector<int> taken;
        const Tsnaresult code = writesna(file, stream, &taken);
        auto memory = [&](int i) {
            const int type = file.getblocktype(i);
            return type >= screensblock && type <= standardblock && file.getblockdata(i);
        };
        if (code == sna_ok && !ranges[0].told)
            for (int i = 0; i < count; ++i)
                if (memory(i) && std::find(taken.begin(), taken.end(), i) == taken.end()) {
                    skipped = true;
                    if (skippedrecords)
                        skippedrecords->push_back(i);
                }
        return reportsnapshotcode(code, snaresultmessages, showmessages);
    }
    // One file holds one machine: the snapshot of the current record, or
    // the first, is written from its own records alone; the records outside
    // it (the other snapshots, the other files) are named as not written.
    // Where the records of a snapshot cannot be told from a neighbour's (or
    // the current record could be either's), every way they could run is
    // written: a file is saved only when all give the same, else a guess
    // could join one's registers to another's memory.
    const std::vector<int> could = snapshotsofrecord(ranges, file.selection().focus());
    Tsnaresult code = sna_ok;
    std::string written;
    bool first = true;
    for (int k : could) {
        const Tsnapshotrange& range = ranges[size_t(k)];
        if (range.mixed)
            return refuse(sna_mixed, mixedsnapshottext(file, range));
        const std::vector<std::vector<int>> ways = snapshotways(range);
        if (ways.empty())
            return reportsnapshotcode(range.doubled ? sna_doubled : sna_undetermined, snaresultmessages,
                                      showmessages);
        for (const std::vector<int>& way : ways) {
            TSpectrumFile snapshot;
            appendsnapshotrecords(file, way, snapshot);
            TMemoryStream out;
            const Tsnaresult result = writesna(snapshot, out);
            if (first) {
                code = result;
                written = out.bytes();
                first = false;
            } else if (result != code || (result == sna_ok && out.bytes() != written)) {
                return reportsnapshotcode(sna_undetermined, snaresultmessages, showmessages);
            }
        }
    }
    const Tsnapshotrange& range = ranges[size_t(could.front())];
    if (code == sna_ok) {
        stream.write(written);
        // Not written: the data of the records outside the snapshot, and of
        // its file's records that it does not take (its disk header aside).
        auto writtenrecord = [&](int i) {
            if (!range.holds(i))
                return false;
            return !range.told || i == range.named ||
                   std::binary_search(range.records.begin(), range.records.end(), i);
        };
        for (int i = 0; i < count; ++i)
            if (!writtenrecord(i) && isdatarecord(file, i)) {
                skipped = true;
                if (skippedrecords)
                    skippedrecords->push_back(i);
            }
        std::string said;
        if (ranges.size() > 1)
            said = "The document holds " + std::to_string(ranges.size()) +
                   " snapshots; an SNA file holds one: saved the snapshot of " + file.getblocklabel(range.named) +
                   ".";
        // Records of another file left in its file go only with the user's word.
        if (const std::string left = leftrecordstext(file, range); !left.empty()) {
            skipped = true;
            said += (said.empty() ? "" : "\r\n") + left;
        }
        if (note)
            *note = std::move(said);
    }
    return reportsnapshotcode(code, snaresultmessages, showmessages);
}

// ---------------------------------------------------------------- dispatch rows

namespace {

int writesnarow(Twriterarguments& a)
{
    return writesnafile(a.file, a.stream, a.skipped, a.showmessages, &a.skippedrecords, &a.note, &a.message);
}

}  // namespace

namespace {

bool readsnarow(Treaderarguments& a)
{
    return readsnafile(a.file, a.stream, a.crctext, a.showmessages, a.size, a.workoutcrc) == sna_ok;
}

}  // namespace

void registersnareaders(Treadertable& table)
{
    table.add(ft_sna, readsnarow, true);
}

void registersnawriters(Twritertable& table)
{
    table.add(ft_sna, writesnarow, snaresultmessages);
}
