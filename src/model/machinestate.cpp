// Register and RAM page records, the memory images built from RAM pages, the
// paging of the 128K-class machines, header kinds and screen layouts.
#include "model/machinestate.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <algorithm>

// ---------------------------------------------------------------- paging

void setpagedbanks(Tpagedbanks& banks, int32_t at0000, int32_t at4000, int32_t at8000, int32_t atc000)
{
    banks.banks = {at0000, at4000, at8000, atc000};
}

bool getpagedbanks(uint8_t kind, uint8_t port7ffd, uint8_t port1ffd, Tpagedbanks& banks)
{
    // The top bit is cleared first, so a kind byte of 81h pages as the 128K kind (1).
    kind &= 0x7F;
    const int32_t p = port7ffd;
    // Bits 0-2 of 7FFDh choose the bank at C000h on every kind below except the 48K and Timex
    // ones, which keep bank 0 there whatever the ports hold.
    const int32_t low = p & 7;
    switch (kind) {
    case pk_48k:
    case pk_timex:
        setpagedbanks(banks, -1, 5, 2, 0);
        return true;
    case pk_128k:
    case pk_pentagon128:
        setpagedbanks(banks, -1, 5, 2, low);
        return true;
    case pk_plus3:
        // Bit 0 of 1FFDh selects all-RAM paging; for example 1FFDh = 05h gives (05h >> 1) & 3 = 2
        // and so the banks 4, 5, 6, 3.
        if (port1ffd & 1) {
            // All-RAM paging: bits 1-2 of 1FFDh pick one of four fixed sets.
            static constexpr int32_t sets[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 3}, {4, 7, 6, 3}};
            const int32_t* set = sets[(port1ffd >> 1) & 3];
            setpagedbanks(banks, set[0], set[1], set[2], set[3]);
        } else {
            setpagedbanks(banks, -1, 5, 2, low);
        }
        return true;
    case pk_scorpion:
        // Bit 4 of 1FFDh adds 8: 7FFDh = 03h with 1FFDh = 10h puts bank 11 at C000h.
        setpagedbanks(banks, -1, 5, 2, low + ((port1ffd & 0x10) ? 8 : 0));
        return true;
    case pk_pentagon512:
        // Bits 6-7 of 7FFDh add multiples of 8: 7FFDh = C2h gives 2 + 8 * 3 = bank 26.
        setpagedbanks(banks, -1, 5, 2, low + 8 * ((p >> 6) & 3));
        return true;
    case pk_pentagon1024:
        // Bit 5 adds 32 on top: 7FFDh = E1h gives 1 + 24 + 32 = bank 57, so the bank stays within
        // 0..63.
        setpagedbanks(banks, -1, 5, 2, low + 8 * ((p >> 6) & 3) + ((p & 0x20) ? 32 : 0));
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- header kinds

const std::array<Theaderkindrow, 34> headerkinds = {{
    {tapeprogramheader, hk_program, hg_tape},
    {tapeprogramlineheader, hk_programline, hg_tape},
    {tapenumheader, hk_numarray, hg_tape},
    {tapealphaheader, hk_chararray, hg_tape},
    {tapebyteheader, hk_bytes, hg_tape},
    {tapescreensheader, hk_screen, hg_tape},
    {tapecustomheader, hk_custom, hg_tape},
    {dskprogramheader, hk_program, hg_plus3dos},
    {dskprogramlineheader, hk_programline, hg_plus3dos},
    {dsknumheader, hk_numarray, hg_plus3dos},
    {dskalphaheader, hk_chararray, hg_plus3dos},
    {dskbyteheader, hk_bytes, hg_plus3dos},
    {dskscreensheader, hk_screen, hg_plus3dos},
    {dskcustomheader, hk_custom, hg_plus3dos},
    {trdprogramheader, hk_program, hg_trdos},
    {trdprogramlineheader, hk_programline, hg_trdos},
    {trdnumheader, hk_numarray, hg_trdos},
    {trdalphaheader, hk_chararray, hg_trdos},
    {trdbyteheader, hk_bytes, hg_trdos},
    {trdscreensheader, hk_screen, hg_trdos},
    {trdcustomheader, hk_custom, hg_trdos},
    {mdrprogramheader, hk_program, hg_microdrive},
    {mdrprogramlineheader, hk_programline, hg_microdrive},
    {mdrnumheader, hk_numarray, hg_microdrive},
    {mdralphaheader, hk_chararray, hg_microdrive},
    {mdrbyteheader, hk_bytes, hg_microdrive},
    {mdrscreensheader, hk_screen, hg_microdrive},
    {mgtprogramheader, hk_program, hg_mgt},
    {mgtprogramlineheader, hk_programline, hg_mgt},
    {mgtnumheader, hk_numarray, hg_mgt},
    {mgtalphaheader, hk_chararray, hg_mgt},
    {mgtbyteheader, hk_bytes, hg_mgt},
    {mgtscreensheader, hk_screen, hg_mgt},
    {mgtcustomheader, hk_custom, hg_mgt},
}};

const std::array<std::array<uint8_t, 5>, 5> headergroups = {{
    {ft_tap, ft_warajevo, ft_tzx, ft_pzx, ft_none},                     // tape
    {ft_dsk, ft_none, ft_none, ft_none, ft_none},                       // +3DOS
    {ft_trd, ft_scl, ft_hobetabasic, ft_hobetadata, ft_hobetacode},     // TR-DOS
    {ft_mgt, ft_img, ft_none, ft_none, ft_none},                        // M.G.T.
    {ft_mdr, ft_none, ft_none, ft_none, ft_none},                       // microdrive cartridges
}};

// The first row with the block type and a kind in the allowed set gives the kind; the row of that
// kind in the target group gives the answer. With allheaderkinds, tapeprogramheader to hg_trdos
// yields trdprogramheader. A custom header yields 0 for the microdrive group, which has no custom
// row, and yields 0 for any group under standardheaderkinds, whose bit 6 is clear.
uint16_t convertheadertype(uint16_t blocktype, uint8_t targetgroup, Theaderkindset allowed)
{
    const auto source = std::find_if(headerkinds.begin(), headerkinds.end(), [&](const Theaderkindrow& row) {
        return row.blocktype == blocktype && (allowed & (1u << row.kind));
    });
    if (source == headerkinds.end())
        return 0;
    const auto target = std::find_if(headerkinds.begin(), headerkinds.end(), [&](const Theaderkindrow& row) {
        return row.kind == source->kind && row.group == targetgroup;
    });
    return target == headerkinds.end() ? 0 : target->blocktype;
}

uint8_t getheadergroup(int filetype)
{
    // Rejecting ft_none and below also keeps the ft_none padding of the shorter rows from ever
    // matching.
    if (filetype <= ft_none)
        return hg_none;
    for (size_t g = 0; g < headergroups.size(); ++g)
        for (uint8_t type : headergroups[g])
            if (type == filetype)
                return uint8_t(g + 1);
    return hg_none;
}

// ---------------------------------------------------------------- screen layouts

const std::array<Tscreenformat, screenformatcount + 1> screenformats = {{
    {0, 0, false, false},
    {6912, 8, false, false},
    {6976, 8, true, false},
    {12288, 1, false, false},
    {12352, 1, true, false},
    {12289, 1, false, false},
    {12353, 1, true, false},
    {12288, 1, false, true},
    {12352, 1, true, true},
    {6144, 8, false, false},
}};

bool getscreenformat(int64_t size, bool mlt, int& row)
{
    // The scan starts at row 1, skipping the unused row 0, and the first match wins. Rows 3 and 7
    // share the size 12288 and differ only in the MLT flag, so that flag decides: false gives 3,
    // true gives 7.
    for (int i = 1; i <= screenformatcount; ++i)
        if (screenformats[size_t(i)].size == size && screenformats[size_t(i)].mlt == mlt) {
            row = i;
            return true;
        }
    row = sk_none;
    return false;
}

// ---------------------------------------------------------------- registers

namespace {

// Pages 0-7 and 8-63 map onto two runs of consecutive block types, so page 10 becomes
// rampage8block + 2. Any other page has no type, and every caller below treats that as not found.
int rampagetype(int page)
{
    if (page >= 0 && page <= 7)
        return rampage0block + page;
    if (page >= 8 && page <= 63)
        return rampage8block + page - 8;
    return noblock;
}

int64_t hexfield(const std::string& params, int n)
{
    const std::string field = getfield(params, n, templatevalueseparator);
    // An empty field answers -1, which the register reader takes as absent.
    return field.empty() ? -1 : hextovalue(field);
}

}  // namespace

void TSpectrumFile::addregisterblocks(const Tsnapshotregisters& r, bool join)
{
    // Only the first record follows the caller's join flag; the records after it are always added
    // with join set. A negative im, iff1 or iff2 writes no record at all.
    addinfoblock(reg1info, {int64_t(r.a), int64_t(r.f), int64_t(r.bc), int64_t(r.de), int64_t(r.hl)}, join);
    addinfoblock(reg2info, {int64_t(r.a_), int64_t(r.f_), int64_t(r.bc_), int64_t(r.de_), int64_t(r.hl_)},
                 true);
    addinfoblock(reg3info, {int64_t(r.i), int64_t(r.r), int64_t(r.ix), int64_t(r.iy), int64_t(r.sp)}, true);
    addinfoblock(pcinfo, {int64_t(r.pc)}, true);
    if (r.im >= 0)
        addinfoblock(iminfo, {int64_t(r.im)}, true);
    if (r.iff1 >= 0)
        addinfoblock(iff1info, {int64_t(r.iff1)}, true);
    if (r.iff2 >= 0)
        addinfoblock(iff2info, {int64_t(r.iff2)}, true);
}

bool TSpectrumFile::getregisters(int first, int last, Tsnapshotregisters& r) const
{
    // Resetting first keeps values from an earlier call from surviving in fields no record sets.
    r = Tsnapshotregisters{};
    first = std::max(first, 0);
    // The range is clamped to the list, so a last beyond the end is harmless.
    last = std::min(last, getblockcount() - 1);
    for (int i = first; i <= last; ++i) {
        int type;
        std::string params;
        // The walk stops at the first record whose parameters cannot be read; the records after it
        // are not looked at.
        if (!getblockparams(i, type, params))
            break;
        // A field's hexadecimal value is narrowed to int32_t, and a missing field becomes -1.
        auto h = [&](int n) { return int32_t(hexfield(params, n)); };
        switch (type) {
        case reg1info:
            r.a = h(1), r.f = h(2), r.bc = h(3), r.de = h(4), r.hl = h(5);
            break;
        case reg2info:
            r.a_ = h(1), r.f_ = h(2), r.bc_ = h(3), r.de_ = h(4), r.hl_ = h(5);
            break;
        case reg3info:
            r.i = h(1), r.r = h(2), r.ix = h(3), r.iy = h(4), r.sp = h(5);
            break;
        case pcinfo:
            r.pc = h(1);
            break;
        case iminfo:
            // Hexadecimal, as the record's template writes it: decimal reading
            // agrees only for 0..9 and turns a stored 0Ch into "absent".
            r.im = h(1);
            break;
        case iff1info:
            r.iff1 = h(1);
            break;
        case iff2info:
            r.iff2 = h(1);
            break;
        case out7ffdinfo:
            r.port7ffd = h(1);
            break;
        default:
            break;
        }
    }
    // Only these 15 registers decide success. The pc, im, iff1, iff2 and 7FFDh values are not
    // checked, so each one holds whatever was read or reset.
    for (int32_t v : {r.a, r.f, r.bc, r.de, r.hl, r.a_, r.f_, r.bc_, r.de_, r.hl_, r.i, r.r, r.ix, r.iy, r.sp})
        if (v < 0)
            return false;
    return true;
}

bool TSpectrumFile::getbordercolour(int& colour) const
{
    const int index = findblocktype(borderinfo, true);
    std::string params;
    if (index < 0 || !getparams(index, params))
        return false;
    // Text that is not a number reads as -1. Anything outside 0..7 is refused, and then colour is
    // left unchanged.
    const int32_t value = texttointeger(params, -1);
    if (value < 0 || value > 7)
        return false;
    colour = value;
    return true;
}

// A document without the record answers the default model and true. A record with another text, or
// whose parameters cannot be read, answers false with model 0.
bool TSpectrumFile::getmachinetype(int defaultmodel, int& model) const
{
    model = 0;
    const int index = findblocktype(hardwaretype, true);
    if (index < 0) {
        model = defaultmodel;
        return true;
    }
    std::string params;
    if (!getparams(index, params))
        return false;
    // Only the leading characters are compared, so any text that starts with either name matches
    // that model.
    if (params.compare(0, 12, "Spectrum 48k") == 0) {
        model = 0;
        return true;
    }
    if (params.compare(0, 13, "Spectrum 128k") == 0) {
        model = 1;
        return true;
    }
    return false;
}

bool TSpectrumFile::skipblocksof(int first, int last, const Tblockarray& types, int& next) const
{
    // When every record in first..last is of a listed type, next ends up as last + 1. For example,
    // listed types at 3 and 4 and another type at 5 give next 5 and true. With first greater than
    // last, the answer is false and next is last + 1.
    next = last + 1;
    bool skipped = false;
    for (int i = first; i <= last; ++i) {
        const int type = getblocktype(i);
        if (type == noblock || !isblocktypein(uint16_t(type), types)) {
            next = i;
            break;
        }
        skipped = true;
    }
    return skipped;
}

bool TSpectrumFile::skipregisterinfo(int first, int last, int variant, int& next) const
{
    Tblockarray types = makeblockarray({reg1info, reg2info, reg3info, pcinfo, iminfo, iff1info, iff2info});
    // Variant 1 also passes over the 7FFDh record.
    if (variant == 1)
        includeblocktype(out7ffdinfo, types);
    return skipblocksof(first, last, types, next);
}

// ---------------------------------------------------------------- RAM pages

void TSpectrumFile::addrampage(int page, std::string data)
{
    // The length is taken before the move empties data.
    const int32_t length = int32_t(data.size());
    addblock(rampagetype(page), std::move(data), length, -1, false);
}

bool TSpectrumFile::readrampage(TMemoryStream& stream, int page, const uint32_t* crc)
{
    // With fewer than 16384 bytes left the stream is not moved and nothing is added.
    if (stream.left() < 16384)
        return false;
    // The page taken from the stream as it stands, into a string of its size.
    std::string data(stream.remaining().substr(0, 16384));
    stream.seek(stream.position() + data.size());
    // A CRC given by the caller is stored with the block, so the page's bytes need no second pass
    // to compute it.
    if (crc)
        addblockcrc(rampagetype(page), std::move(data), 16384, -1, false, *crc);
    else
        addrampage(page, std::move(data));
    return true;
}

bool TSpectrumFile::findrampage(int page, int& index, int first) const
{
    index = -1;
    const int type = rampagetype(page);
    if (type == noblock)
        return false;
    // The search starts at first (never below 0) and answers the earliest matching record.
    for (int i = std::max(first, 0); i < getblockcount(); ++i)
        if (getblocktype(i) == type) {
            index = i;
            return true;
        }
    return false;
}

void TSpectrumFile::setrampagenumber(int oldpage, int newpage, int first)
{
    int index;
    // Nothing changes when the old page is not found or the new page lies outside 0..63.
    if (!findrampage(oldpage, index, first) || rampagetype(newpage) == noblock)
        return;
    // The name goes with the type: a record named for its old page would no
    // longer match its template, and every walk that reads records back
    // (the registers of a snapshot among them) would stop at it.
    setblocktype(index, rampagetype(newpage));
    resetblockname(index);
}

const std::string* TSpectrumFile::makememory(const std::vector<int>& pages, int32_t firstaddress, bool deletepages,
                                      int first)
{
    std::vector<int> indexes;
    for (int page : pages) {
        int index;
        // Every page is checked before anything is changed, so a missing or short page answers
        // nullptr and leaves the document untouched.
        if (!findrampage(page, index, first))
            return nullptr;
        const std::string* data = getblockdata(index);
        if (!data || data->size() < 16384)
            return nullptr;
        indexes.push_back(index);
    }
    std::string memory;
    memory.reserve(pages.size() * 16384);
    // The memory's CRC-32 follows from its pages': their bytes are not
    // passed over again for the copy.
    uint32_t crc = 0;
    bool crcknown = true;
    // The additions, address changes and deletions are bracketed in one update.
    beginupdate();
    for (size_t k = 0; k < indexes.size(); ++k) {
        memory.append(*getblockdata(indexes[k]), 0, 16384);
        uint32_t pagecrc = 0;
        // The combined CRC is kept only while every page is exactly 16384 bytes long and has a CRC
        // on record. One page failing either test sends the memory in without a CRC.
        crcknown = crcknown && getblocklength(indexes[k]) == 16384 && getblockcrc(indexes[k], pagecrc);
        crc = k == 0 ? pagecrc : crc32combine(crc, pagecrc, 16384);
        // Each page is given the address of its quarter: with firstaddress 16384, the pages get
        // 4000h, 8000h and C000h in the order given.
        setblockaddress(indexes[k], firstaddress + int32_t(k) * 16384);
    }
    const auto size = int32_t(memory.size());
    const int number = crcknown ? addblockcrc(standardblock, std::move(memory), size, -1, false, crc)
                                : addblock(standardblock, std::move(memory), size, -1, false);
    setgroupaddress(number, firstaddress);
    if (deletepages)
        for (int page : pages) {
            int index;
            // Each page is looked up again because every deletion shifts the indexes found
            // earlier.
            if (!findrampage(page, index, first))
                break;
            deleteblock(index);
        }
    endupdate();
    setmodified(true);
    // The pages deleted stood before it: the memory record is the last.
    return getblockdata(getblockcount() - 1);
}

const std::string* TSpectrumFile::make16kmemory(int page, bool deletepages, int first)
{
    // A single page placed at 4000h.
    return makememory({page}, 16384, deletepages, first);
}

const std::string* TSpectrumFile::make48kmemory(int page4000, int page8000, int pagec000, bool deletepages, int first)
{
    return makememory({page4000, page8000, pagec000}, 16384, deletepages, first);
}

const std::string* TSpectrumFile::make64kmemory(int page0000, int page4000, int page8000, int pagec000,
                                        bool deletepages, int first)
{
    // The only image that starts at 0000h, used when a RAM bank replaces the ROM there.
    return makememory({page0000, page4000, page8000, pagec000}, 0, deletepages, first);
}

void TSpectrumFile::addpagedmemory(const Tpagedbanks& paged, int first)
{
    const auto& b = paged.banks;
    // A ROM at 0000h gives the 48K image from 4000h; an all-RAM paging gives the 64K image from
    // 0000h.
    if (b[0] < 0)
        make48kmemory(b[1], b[2], b[3], false, first);
    else
        make64kmemory(b[0], b[1], b[2], b[3], false, first);
    Ttemplatevalues params;
    for (int32_t bank : b)
        params.emplace_back(bank < 0 ? std::string("ROM") : "RAM " + std::to_string(bank));
    addinfoblock(commonrambankinfo, params, false);
}

bool TSpectrumFile::getmemory48k(int first, int last, std::string& memory, int& runfirst, int& runlast) const
{
    runfirst = runlast = -1;
    int64_t sum = 0;
    first = std::max(first, 0);
    last = std::min(last, getblockcount() - 1);
    for (int i = first; i <= last; ++i) {
        const int type = getblocktype(i);
        const int32_t length = getblocklength(i);
        // A block outside the screen-to-standard type range, or one without a length, ends the run
        // and starts the count again.
        if (type < screensblock || type > standardblock || length < 0) {
            sum = 0;
            runfirst = runlast = -1;
            continue;
        }
        if (runfirst < 0)
            runfirst = i;
        runlast = i;
        sum += length;
        // Only a sum of exactly 49152 completes a run, as with 6912 + 42240. Once a run's sum
        // passes 49152 it cannot match until a block outside the range resets it.
        if (sum == 49152) {
            std::string joined;
            for (int k = runfirst; k <= runlast; ++k) {
                const std::string* data = getblockdata(k);
                if (data)
                    joined.append(*data, 0, size_t(std::min<int64_t>(getblocklength(k), int64_t(data->size()))));
            }
            if (joined.size() != 49152)
                return false;
            memory = std::move(joined);
            return true;
        }
    }
    return false;
}
