// Which records make up each snapshot of a document.
#include "model/snapshotranges.h"

#include "common/utility.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>

namespace {

enum Trecordkind : uint8_t {
    rk_unplaced,    // no kind given yet (the table below leaves none)
    rk_other,       // another file's: a tape's signal and data blocks, a disk's description...
    rk_fileheader,  // a file of a tape or disk image starts here
    rk_filedata,    // a memory section of no header's, not a snapshot's: a tape's block, a screen file
    rk_fileinfo,    // the file type, information and version records of a file read into the document
    rk_registers,   // the first record of a register set
    rk_memory,      // a section of a snapshot's memory image
    rk_page,        // a RAM page
    rk_hardware,    // the machine
    rk_banks,       // the banks of the memory image right before it
    rk_rawswitch,   // a raw code file's save type, written before its memory
    rk_sltextra,    // an SLT file's levels and screen, after its snapshot
    rk_info,        // any other record of a snapshot, the rest of a register set among them
};

// The kind of every block type, in runs of the block-type table. Each type
// stands in exactly one run (checked below), so a new block type is placed
// here or the build stops. Memory sections are told apart record by record:
// a snapshot's image, or a file's data.
struct Ttyperun {
    blocktypes first, last;
    Trecordkind kind;
};

constexpr Ttyperun typeruns[] = {
    {noblock, noblock, rk_other},
    {tapeprogramheader, tapebrokenheader, rk_fileheader},
    {romblock, romblock, rk_info},  // an SZX file's custom ROM; a section of an image by its group
    {screensblock, standardblock, rk_memory},
    {customblock, tzxpuredata, rk_other},
    {rampage0block, rampage7block, rk_page},
    {warajevotonesampleblock, warajevotonesampleblock, rk_other},
    {sltlevelblock, sltborderblock, rk_sltextra},
    {tzxpauseblock, tzxturbodata, rk_other},
    {szxcreatorblock, szxlinkeddskblock, rk_info},
    {tapecustomheader, tapecustomheader, rk_fileheader},
    {standardloader, betabasicloader, rk_other},
    {szxbeta128block, szxgeneralsoundrampage, rk_info},
    {reg1info, reg1info, rk_registers},
    {reg2info, ayregsinfo, rk_info},
    {hardwaretype, hardwaretype, rk_hardware},
    {writeprotection, volumelabel, rk_other},
    {sempokeinfo, zxswitch, rk_info},
    {rawswitch, rawswitch, rk_rawswitch},
    {commonversioninfo, commonversioninfo, rk_fileinfo},
    {szxswitch, szxcovoxinfo, rk_info},
    {commonfiletypeinfo, commonfileinfo, rk_fileinfo},
    {mdrprogramheader, dskheaderless, rk_fileheader},
    {extendeddatablock, metablock, rk_other},
    {trdprogramheader, trdprintheader, rk_fileheader},
    {trdformat_ds80tracks, trdformat_ss40tracks, rk_other},
    {out1ffdinfo, outeff7info, rk_info},
    {rampage8block, rampage63block, rk_page},
    {commonrambankinfo, commonrambankinfo, rk_banks},
    {state74ls259info, szxtimexrampage, rk_info},
    {cswrecordingblock, tzxgeneralizeddatablock, rk_other},
    {mgtprogramheader, mgtopentypeheader, rk_fileheader},
    {mgtformat, imgformat, rk_other},
    {mgtscreensautostartheader, mgtsamfile, rk_fileheader},
    {remlinecode, datalinecode, rk_other},
    {ulapluspalette, ulaplusreginfo, rk_info},
    {timexhicolorscreensblock, outffinfo, rk_other},  // a Timex screen file's
    {ctileblock, mappositiondata, rk_other},
};

constexpr std::array<Trecordkind, blocktypecount> placetypes()
{
    std::array<Trecordkind, blocktypecount> kinds{};
    for (const Ttyperun& run : typeruns)
        for (int type = run.first; type <= run.last; ++type)
            kinds[size_t(type)] = kinds[size_t(type)] == rk_unplaced ? run.kind : rk_unplaced;
    return kinds;
}

constexpr std::array<Trecordkind, blocktypecount> typekinds = placetypes();

constexpr bool everytypeplacedonce()
{
    int placed = 0;
    for (const Ttyperun& run : typeruns)
        placed += run.last - run.first + 1;
    return placed == blocktypecount &&
           std::none_of(typekinds.begin(), typekinds.end(), [](Trecordkind kind) { return kind == rk_unplaced; });
}
static_assert(everytypeplacedonce(), "every block type stands in one run of typeruns");

Trecordkind kindoftype(int type)
{
    return isvalidblocktype(type) ? typekinds[size_t(type)] : rk_other;
}

bool foreign(Trecordkind kind)
{
    return kind == rk_other || kind == rk_fileheader || kind == rk_filedata;
}

bool ismemorysection(int type)
{
    return type >= romblock && type <= standardblock;
}

int pagenumber(int type)
{
    if (type >= rampage0block && type <= rampage7block)
        return type - rampage0block;
    if (type >= rampage8block && type <= rampage63block)
        return type - rampage8block + 8;
    return -1;
}

// The row of the file type a file type record names; none for another text.
const filetypedescriptor* filetypeofrecord(const TSpectrumFile& file, int index)
{
    std::string params;
    if (file.getblocktype(index) != commonfiletypeinfo || !file.getparams(index, params))
        return nullptr;
    const auto row = std::find_if(std::begin(filetypetable), std::end(filetypetable), [&](const filetypedescriptor& r) {
        return trim(r.description.substr(0, r.description.find('('))) == params;
    });
    return row == std::end(filetypetable) ? nullptr : row;
}

// The record's kind, and for each record the first of its group of memory
// sections (itself for any other record).
struct Trecords {
    std::vector<Trecordkind> kinds;
    std::vector<int> imagefirst;
};

// Whether the memory sections from first on are the data of a file: a
// header stands right before them (over a TZX block's addition).
bool dataofheader(const TSpectrumFile& file, int first)
{
    for (int i = first - 1; i >= 0; --i) {
        const int type = file.getblocktype(i);
        if (isblocktypein(uint16_t(type), additionblocktypes))
            continue;
        return kindoftype(type) == rk_fileheader;
    }
    return false;
}

Trecords classify(const TSpectrumFile& file)
{
    const int count = file.getblockcount();
    Trecords r;
    r.kinds.resize(size_t(std::max(count, 0)));
    r.imagefirst.resize(r.kinds.size());
    for (int i = 0; i < count; ++i) {
        const int type = file.getblocktype(i);
        const bool section = ismemorysection(type);
        // Sections of one exploded block share its number; only the first
        // keeps the block's address.
        const bool joined = section && i > 0 && ismemorysection(file.getblocktype(i - 1)) &&
                            file.getblocknumber(i - 1) == file.getblocknumber(i);
        r.imagefirst[size_t(i)] = joined ? r.imagefirst[size_t(i - 1)] : i;
        Trecordkind kind = kindoftype(type);
        if (section) {
            const int first = r.imagefirst[size_t(i)];
            // An SLT file's loading screen is joined to its border record.
            const bool sltscreen = type == screensblock && i + 1 < count &&
                                   file.getblocktype(i + 1) == sltborderblock &&
                                   file.getblocknumber(i + 1) == file.getblocknumber(i);
            const bool joinsnext = i + 1 < count && ismemorysection(file.getblocktype(i + 1)) &&
                                   file.getblocknumber(i + 1) == file.getblocknumber(i);
            if (sltscreen)
                kind = rk_sltextra;
            else if (joined)
                kind = r.kinds[size_t(first)];
            else if (dataofheader(file, i))
                kind = rk_other;
            else if (file.getblockaddress(i, false) >= 0)
                kind = rk_memory;
            else
                kind = type == romblock && !joinsnext ? rk_info : rk_filedata;
        }
        r.kinds[size_t(i)] = kind;
    }
    return r;
}

bool startsfile(const TSpectrumFile& file, int index, Trecordkind kind)
{
    return kind == rk_fileheader || (kind == rk_fileinfo && file.getblocktype(index) == commonfiletypeinfo);
}

// The record is a snapshot's own mark: the file type record of a snapshot
// file, or the header of a disk's snapshot file.
bool marksnapshot(const TSpectrumFile& file, int index)
{
    const int type = file.getblocktype(index);
    if (type == mgt48ksnapshotheader || type == mgt128ksnapshotheader)
        return true;
    const filetypedescriptor* row = filetypeofrecord(file, index);
    return row && (row->groups & filegroupbit(fg_snapshots));
}

// Information a snapshot holds once: its border, port value and TR-DOS switch.
bool heldonce(int type)
{
    return type == borderinfo || type == out7ffdinfo || type == snaswitch;
}

// What one snapshot holds only once: its memory image, its machine, its
// bank record, each RAM page, its border, port value and TR-DOS switch.
struct Tonce {
    bool image = false, hardware = false, banks = false, border = false, port = false, trdos = false;
    std::bitset<64> pages;

    // True when the snapshot holds a record of this kind already; else it
    // does from now on. The sections of one image count once.
    bool again(const TSpectrumFile& file, const Trecords& records, int index)
    {
        auto held = [](bool& flag) {
            const bool was = flag;
            flag = true;
            return was;
        };
        const Trecordkind kind = records.kinds[size_t(index)];
        if (kind == rk_memory)
            return records.imagefirst[size_t(index)] == index && held(image);
        if (kind == rk_hardware)
            return held(hardware);
        if (kind == rk_banks)
            return held(banks);
        const int type = file.getblocktype(index);
        if (kind == rk_page) {
            const size_t page = size_t(pagenumber(type));
            const bool was = pages.test(page);
            pages.set(page);
            return was;
        }
        switch (type) {
        case borderinfo: return held(border);
        case out7ffdinfo: return held(port);
        case snaswitch: return held(trdos);
        default: return false;
        }
    }

    void hold(const TSpectrumFile& file, const Trecords& records, int first, int last)
    {
        for (int i = first; i <= last; ++i)
            again(file, records, i);
    }
};

enum Tshape : uint8_t {
    sh_marked,          // begins at its own file type record or header
    sh_memoryfirst,     // memory image, then registers
    sh_hardwarefirst,   // hardware record (perhaps with pages before it), then registers
    sh_registersfirst,  // registers first
};

struct Tregisterset {
    int first, last;
};

struct Tlead {
    int first;
    Tshape shape;
};

// The records of a snapshot without a mark that come before its registers,
// no further back than low; previous is the first record of the snapshot
// before it (-1 for none).
Tlead findlead(const TSpectrumFile& file, const Trecords& records, const Tregisterset& set, int low, int previous)
{
    const std::vector<Trecordkind>& kinds = records.kinds;
    const int before = set.first - 1;
    if (before >= low && kinds[size_t(before)] == rk_memory) {
        // A memory image right before the registers is theirs when the
        // machine or a raw file's switch comes right before it, or nothing
        // of another snapshot (the document's start, a file's records), or
        // when the snapshot before holds an image of its own already.
        const int image = std::max(records.imagefirst[size_t(before)], low);
        const int ahead = image - 1;
        if (ahead >= low && (kinds[size_t(ahead)] == rk_hardware || kinds[size_t(ahead)] == rk_rawswitch))
            return {ahead, sh_memoryfirst};
        if (ahead < 0 || kinds[size_t(ahead)] == rk_fileinfo || foreign(kinds[size_t(ahead)]))
            return {image, sh_memoryfirst};
        for (int i = std::max(previous, 0); previous >= 0 && i < image; ++i)
            if (kinds[size_t(i)] == rk_memory)
                return {image, sh_memoryfirst};
        return {set.first, sh_registersfirst};
    }
    // Back to the machine record over what a chunked file holds before its
    // registers, but for what it holds after them already (its border, its
    // port value...); a 128K SNA keeps the three banks of its memory image
    // (RAM pages 5, 2 and the one paged at C000h, which may be 5 or 2 again)
    // before the machine record.
    Tonce once;
    for (int i = set.last + 1; i < int(kinds.size()) && kinds[size_t(i)] == rk_info; ++i)
        once.again(file, records, i);
    for (int i = before; i >= low; --i) {
        const Trecordkind kind = kinds[size_t(i)];
        if (kind == rk_hardware) {
            const int banks = i - 3;
            if (banks >= low && pagenumber(file.getblocktype(banks)) == 5 &&
                pagenumber(file.getblocktype(banks + 1)) == 2 && kinds[size_t(banks + 2)] == rk_page)
                return {banks, sh_hardwarefirst};
            return {i, sh_hardwarefirst};
        }
        if ((kind != rk_info && kind != rk_page) || once.again(file, records, i))
            break;
    }
    return {set.first, sh_registersfirst};
}

// Whether the records after a register set reach one of the kind over
// nothing but information, pages and a machine record: a snapshot whose
// registers come first names its machine and keeps its memory image after
// them.
bool reachesafter(const std::vector<Trecordkind>& kinds, const Tregisterset& set, Trecordkind wanted)
{
    for (size_t i = size_t(set.last) + 1; i < kinds.size(); ++i) {
        const Trecordkind kind = kinds[i];
        if (kind == wanted)
            return true;
        if (kind != rk_info && kind != rk_page && kind != rk_hardware)
            return false;
    }
    return false;
}

// The last record of a snapshot, which the next snapshot's first record
// (next) bounds.
int findend(const TSpectrumFile& file, const Trecords& records, const Tregisterset& set, const Tsnapshotrange& range,
            Tshape shape, int next)
{
    const std::vector<Trecordkind>& kinds = records.kinds;
    int end = set.last;
    if (shape == sh_marked) {
        // Its file's records, up to the next file or a record no snapshot holds.
        for (int i = set.last + 1; i < next && !startsfile(file, i, kinds[size_t(i)]) && !foreign(kinds[size_t(i)]); ++i)
            end = i;
        return end;
    }
    Tonce once;
    once.hold(file, records, range.first, set.first - 1);
    for (int i = set.last + 1; i < next; ++i) {
        const Trecordkind kind = kinds[size_t(i)];
        if (kind == rk_memory && shape != sh_memoryfirst) {
            // The memory image is the last of a snapshot whose registers come
            // first, but for what names its banks and an SLT file's extras.
            const int image = records.imagefirst[size_t(i)];
            while (i < next && kinds[size_t(i)] == rk_memory && records.imagefirst[size_t(i)] == image)
                end = i++;
            if (i < next && kinds[size_t(i)] == rk_banks)
                end = i++;
            while (i < next && kinds[size_t(i)] == rk_sltextra)
                end = i++;
            break;
        }
        // After its memory and registers, a snapshot holds only information.
        const bool fits = kind == rk_info || (shape != sh_memoryfirst && (kind == rk_page || kind == rk_hardware));
        if (!fits || once.again(file, records, i))
            break;
        end = i;
    }
    return end;
}

// Records between two snapshots that the orders give to neither, from..to
// - 1: either could hold them, but for a second memory image (a RAM page,
// by contrast, a 128K SNA file holds twice when bank 2 or 5 is paged). The
// one before can take those up to its second image, the one after those
// from the last that would be its second; what lies between the two limits
// could be either's (where neither limit leaves room, one's or the other's
// all the same).
void sharezone(const std::vector<Trecordkind>& kinds, const Trecords& records, Tsnapshotrange& before,
               Tsnapshotrange& after, int from, int to)
{
    auto holdsimage = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            if (kinds[size_t(i)] == rk_memory)
                return true;
        return false;
    };
    auto imagestart = [&](int i) { return kinds[size_t(i)] == rk_memory && records.imagefirst[size_t(i)] == i; };
    bool held = holdsimage(before.first, before.last);
    int upto = to;  // the one before takes at most from..upto - 1
    for (int i = from; i < to && upto == to; ++i)
        if (imagestart(i)) {
            if (held)
                upto = i;
            held = true;
        }
    held = holdsimage(after.first, after.last);
    int since = from;  // the one after takes at most since..to - 1
    for (int i = to - 1; i >= from; --i) {
        if (kinds[size_t(i)] != rk_memory)
            continue;
        if (held) {
            since = i + 1;
            break;
        }
        held = true;
        i = std::max(records.imagefirst[size_t(i)], from);  // over the rest of the image
    }
    const int low = std::min(since, upto), high = std::max(since, upto);
    before.last = low - 1;
    before.latest = high - 1;
    after.first = high;
    after.earliest = low;
}

}  // namespace

std::vector<Tsnapshotrange> findsnapshots(const TSpectrumFile& file)
{
    const int count = file.getblockcount();
    const Trecords records = classify(file);
    const std::vector<Trecordkind>& kinds = records.kinds;
    std::vector<Tregisterset> sets;
    for (int i = 0; i < count; ++i) {
        if (kinds[size_t(i)] != rk_registers)
            continue;
        int last = i;
        while (last + 1 < count && file.getblocktype(last + 1) > reg1info && file.getblocktype(last + 1) <= iff2info)
            ++last;
        sets.push_back({i, last});
        i = last;
    }

    std::vector<Tsnapshotrange> ranges(sets.size());
    // A snapshot put together by hand: one register set and no memory image,
    // nothing of another file, not even a file type record: the data blocks
    // beside it are its memory.
    if (sets.size() == 1 && std::none_of(kinds.begin(), kinds.end(), [](Trecordkind kind) {
            return kind == rk_memory || kind == rk_fileheader || kind == rk_other || kind == rk_fileinfo;
        })) {
        ranges[0] = {0, count - 1, 0, count - 1, sets[0].first};
        return ranges;
    }

    std::vector<Tshape> shapes(sets.size());
    for (size_t k = 0; k < sets.size(); ++k) {
        const int low = k > 0 ? sets[k - 1].last + 1 : 0;
        Tsnapshotrange& range = ranges[k];
        range.named = sets[k].first;
        int filestart = -1;
        for (int i = sets[k].first - 1; i >= low && filestart < 0; --i)
            if (startsfile(file, i, kinds[size_t(i)]))
                filestart = i;
        if (filestart >= 0 && marksnapshot(file, filestart)) {
            range.first = filestart;
            shapes[k] = sh_marked;
            if (file.getblocktype(filestart) != commonfiletypeinfo)
                range.named = filestart;
        } else if (filestart < 0 && k == 0 && std::none_of(kinds.begin(), kinds.begin() + sets[k].first, foreign)) {
            // Nothing before it but records of its own.
            range.first = 0;
            shapes[k] = sh_marked;
        } else {
            Tlead lead = findlead(file, records, sets[k], low, k > 0 ? ranges[k - 1].first : -1);
            // A machine record found before registers that name their own
            // after them is the snapshot's before, unless that one holds a
            // machine already: then the one after the registers is the next
            // snapshot's.
            if (lead.shape == sh_hardwarefirst && reachesafter(kinds, sets[k], rk_hardware) &&
                !(k > 0 && std::any_of(kinds.begin() + ranges[k - 1].first, kinds.begin() + lead.first,
                                       [](Trecordkind kind) { return kind == rk_hardware; })))
                lead = {sets[k].first, sh_registersfirst};
            range.first = lead.first;
            shapes[k] = lead.shape;
        }
    }
    for (size_t k = 0; k < sets.size(); ++k) {
        const int next = k + 1 < sets.size() ? ranges[k + 1].first : count;
        ranges[k].last = findend(file, records, sets[k], ranges[k], shapes[k], next);
    }
    for (Tsnapshotrange& range : ranges) {
        range.earliest = range.first;
        range.latest = range.last;
    }
    // The records between two snapshots: a snapshot's records right after a
    // snapshot are its own when a file starts after them; with none, they
    // could be the end of one or the start of the other. Those after the
    // start of a file that holds more than one (a meta file), or after a
    // record of another file (the first after it on), are the next one's.
    for (size_t k = 0; k <= sets.size(); ++k) {
        const int from = k > 0 ? ranges[k - 1].last + 1 : 0;
        const int to = k < sets.size() ? ranges[k].first : count;
        enum { afterprevious, aftercontainer, outside } state = k > 0 ? afterprevious : aftercontainer;
        int loose = -1;  // the last of the records right after the one before
        int own = -1;
        for (int i = from; i < to; ++i) {
            const Trecordkind kind = kinds[size_t(i)];
            if (foreign(kind)) {
                state = outside, own = -1;
            } else if (kind == rk_fileinfo) {
                if (file.getblocktype(i) == commonfiletypeinfo) {
                    const filetypedescriptor* row = filetypeofrecord(file, i);
                    state = row && row->type == ft_vrm ? aftercontainer : outside;
                    own = -1;
                }
            } else if (state == afterprevious) {
                loose = i;
            } else if (own < 0) {
                own = i;
            }
        }
        if (loose >= 0 && (state != afterprevious || k == sets.size()))
            ranges[k - 1].last = loose;
        else if (loose >= 0)
            sharezone(kinds, records, ranges[k - 1], ranges[k], from, to);
        if (k < sets.size() && state != afterprevious && own >= 0)
            ranges[k].first = own;
    }
    for (Tsnapshotrange& range : ranges) {
        range.earliest = std::min(range.earliest, range.first);
        range.latest = std::max(range.latest, range.last);
    }

    // A machine record found before registers over records of the kinds a
    // chunked file holds before its registers could as well be the end of a
    // snapshot before it whose registers come first and that has no memory
    // image yet: as far as that one would reach, either could hold them.
    for (size_t k = 0; k + 1 < sets.size(); ++k)
        if (shapes[k + 1] == sh_hardwarefirst && shapes[k] != sh_marked && ranges[k].latest == ranges[k].last &&
            ranges[k + 1].earliest == ranges[k + 1].first && ranges[k].last + 1 == ranges[k + 1].first) {
            const int reach = findend(file, records, sets[k], ranges[k], shapes[k], sets[k + 1].first);
            if (reach >= ranges[k + 1].first) {
                ranges[k].latest = reach;
                ranges[k + 1].earliest = ranges[k + 1].first;
                ranges[k + 1].first = reach + 1;
            }
        }

    // The records after a snapshot's registers, right before registers whose
    // snapshot begins with them, could as well be what a chunked file
    // without its machine record holds before its registers (its creator,
    // its switches; not a border, port value or page, which such a file
    // holds after them), or the three banks a 128K SNA file without its
    // machine record holds before them.
    for (size_t k = 0; k + 1 < sets.size(); ++k) {
        if (shapes[k + 1] != sh_registersfirst || shapes[k] == sh_marked || ranges[k + 1].first != sets[k + 1].first)
            continue;
        int begin = sets[k + 1].first;
        const int banks = begin - 3;
        if (banks > sets[k].last && pagenumber(file.getblocktype(banks)) == 5 &&
            pagenumber(file.getblocktype(banks + 1)) == 2 && kinds[size_t(banks + 2)] == rk_page)
            begin = banks;
        else
            while (begin - 1 > sets[k].last && kinds[size_t(begin - 1)] == rk_info &&
                   !heldonce(file.getblocktype(begin - 1)))
                --begin;
        if (begin < ranges[k + 1].earliest) {
            ranges[k].last = std::min(ranges[k].last, begin - 1);
            ranges[k + 1].earliest = begin;
        }
    }

    // A memory image right before the next registers is that snapshot's when
    // its own comes first; when neither has another, it could be either's.
    for (size_t k = 0; k + 1 < sets.size(); ++k) {
        Tsnapshotrange& range = ranges[k];
        Tsnapshotrange& next = ranges[k + 1];
        if (shapes[k] != sh_marked && shapes[k] != sh_memoryfirst && range.latest == range.last &&
            next.earliest == next.first && range.last + 1 == sets[k + 1].first && next.first == sets[k + 1].first &&
            kinds[size_t(range.last)] == rk_memory && !reachesafter(kinds, sets[k + 1], rk_memory)) {
            const int image = std::max(records.imagefirst[size_t(range.last)], sets[k].last + 1);
            range.last = image - 1;
            next.earliest = image;
        }
    }

    // A snapshot without a memory image could take the data blocks right
    // beside it for its memory (one put together by hand), or they could be
    // a tape's or a disk's: it could reach over them.
    for (size_t k = 0; k < sets.size(); ++k) {
        Tsnapshotrange& range = ranges[k];
        if (std::any_of(kinds.begin() + range.earliest, kinds.begin() + range.latest + 1,
                        [](Trecordkind kind) { return kind == rk_memory; }))
            continue;
        const int after = k + 1 < sets.size() ? ranges[k + 1].earliest : count;
        while (range.latest + 1 < after && kinds[size_t(range.latest + 1)] == rk_filedata)
            ++range.latest;
        // Not over the start of its own file.
        const int before = k > 0 ? ranges[k - 1].latest : -1;
        while (range.earliest - 1 > before && !startsfile(file, range.earliest, kinds[size_t(range.earliest)]) &&
               kinds[size_t(range.earliest - 1)] == rk_filedata)
            --range.earliest;
    }
    return ranges;
}

std::vector<int> snapshotsofrecord(const std::vector<Tsnapshotrange>& ranges, int record)
{
    if (ranges.empty())
        return {};
    std::vector<int> could;
    for (size_t k = 0; k < ranges.size(); ++k) {
        if (record >= ranges[k].first && record <= ranges[k].last)
            return {int(k)};
        if (record >= ranges[k].earliest && record <= ranges[k].latest)
            could.push_back(int(k));
    }
    // Records two snapshots share are one's or the other's; data blocks one
    // snapshot could take for its memory could as well be nobody's.
    if (could.size() < 2 && (could.empty() || could.front() != 0))
        could.insert(could.begin(), 0);
    return could;
}

std::vector<std::pair<int, int>> snapshotspans(const Tsnapshotrange& range, size_t limit)
{
    const int64_t firsts = int64_t(range.first) - range.earliest + 1, lasts = int64_t(range.latest) - range.last + 1;
    if (firsts < 1 || lasts < 1 || firsts * lasts > int64_t(limit))
        return {};
    std::vector<std::pair<int, int>> spans = {{range.first, range.last}};
    for (int first = range.first; first >= range.earliest; --first)
        for (int last = range.last; last <= range.latest; ++last)
            if (first != range.first || last != range.last)
                spans.emplace_back(first, last);
    return spans;
}

bool issnapshotblocktype(int type)
{
    switch (kindoftype(type)) {
    case rk_registers:
    case rk_memory:
    case rk_page:
    case rk_hardware:
    case rk_banks:
    case rk_rawswitch:
    case rk_sltextra:
    case rk_info: return true;
    default: return false;
    }
}

bool isfileheaderblocktype(int type)
{
    return kindoftype(type) == rk_fileheader;
}
