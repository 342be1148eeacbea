// Which records make up each snapshot of a document.
#include "model/snapshotranges.h"

#include "common/utility.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <bitset>
#include <string>

namespace {

enum Trecordkind : uint8_t {
    rk_other,       // no snapshot reader writes it: a tape block, a disk's description...
    rk_fileheader,  // a file of a tape or disk image starts here
    rk_fileinfo,    // the file type, information and version records of a file read into the document
    rk_registers,   // the first record of a register set
    rk_memory,      // a memory section: a snapshot's memory image, or the data of a file
    rk_page,        // a RAM page
    rk_hardware,    // the machine
    rk_banks,       // the banks of the memory image right before it
    rk_rawswitch,   // a raw code file's save type, written before its memory
    rk_sltextra,    // an SLT file's levels and screen, after its snapshot
    rk_info,        // any other record of a snapshot
};

// The header records of the files of tapes and disk images, besides those
// of the header kinds every medium shares.
const Tblockarray& otherfileheaders()
{
    static const Tblockarray types = makeblockarray(
        {tapebrokenheader, mdrprintheader, dskbrokenheader, dskheaderless, trdprintheader, mgtbyteautostartheader,
         mgtscreensautostartheader, mgt48ksnapshotheader, mgt128ksnapshotheader, mgtopentypeheader, mgtexecuteheader,
         mgtunidossubdir, mgtcreateheader, mgtsamfile});
    return types;
}

// The records snapshot readers write besides registers, memory, pages, the
// machine and the bank record: hardware settings, switches, ports and the
// chunks of SZX files.
const Tblockarray& snapshotinfotypes()
{
    static const Tblockarray types = [] {
        Tblockarray list = makeblockarray({romblock, borderinfo, rreginfo, ldirinfo, videosyncinfo, z80switch,
                                           joystickmap, joystickinfo, out7ffdinfo, outfffdinfo, ayregsinfo,
                                           sempokeinfo, semswitch, snaswitch, spswitch, zxswitch, out1ffdinfo,
                                           outeff7info, state74ls259info, ulapluspalette, ulaplusreginfo});
        for (int type = szxcreatorblock; type <= szxlinkeddskblock; ++type)
            list.push_back(uint16_t(type));
        for (int type = szxbeta128block; type <= szxgeneralsoundrampage; ++type)
            list.push_back(uint16_t(type));
        for (int type = szxswitch; type <= szxcovoxinfo; ++type)
            list.push_back(uint16_t(type));
        for (int type = szxplusdinfo; type <= szxtimexrampage; ++type)
            list.push_back(uint16_t(type));
        return list;
    }();
    return types;
}

int pagenumber(int type)
{
    if (type >= rampage0block && type <= rampage7block)
        return type - rampage0block;
    if (type >= rampage8block && type <= rampage63block)
        return type - rampage8block + 8;
    return -1;
}

Trecordkind kindof(const TSpectrumFile& file, int index)
{
    const int type = file.getblocktype(index);
    switch (type) {
    case reg1info: return rk_registers;
    case hardwaretype: return rk_hardware;
    case commonrambankinfo: return rk_banks;
    case rawswitch: return rk_rawswitch;
    case sltlevelblock:
    case sltborderblock: return rk_sltextra;
    case commonfiletypeinfo:
    case commonfileinfo:
    case commonversioninfo: return rk_fileinfo;
    default: break;
    }
    if (type >= screensblock && type <= standardblock) {
        // An SLT file's loading screen is joined to its border record.
        const bool sltscreen = type == screensblock && index + 1 < file.getblockcount() &&
                               file.getblocktype(index + 1) == sltborderblock &&
                               file.getblocknumber(index + 1) == file.getblocknumber(index);
        return sltscreen ? rk_sltextra : rk_memory;
    }
    if (pagenumber(type) >= 0)
        return rk_page;
    // Register records apart from a set's first count as its information.
    if ((type > reg1info && type <= iff2info) || isblocktypein(uint16_t(type), snapshotinfotypes()))
        return rk_info;
    if (isblocktypein(uint16_t(type), otherfileheaders()) ||
        std::any_of(headerkinds.begin(), headerkinds.end(),
                    [type](const Theaderkindrow& row) { return row.blocktype == type; }))
        return rk_fileheader;
    return rk_other;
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
    std::string params;
    if (type != commonfiletypeinfo || !file.getparams(index, params))
        return false;
    return std::any_of(std::begin(filetypetable), std::end(filetypetable), [&](const filetypedescriptor& row) {
        return (row.groups & filegroupbit(fg_snapshots)) &&
               trim(row.description.substr(0, row.description.find('('))) == params;
    });
}

// What one snapshot holds only once: its machine, its bank record, each RAM
// page, its border, port value and TR-DOS switch.
struct Tonce {
    bool hardware = false, banks = false, border = false, port = false, trdos = false;
    std::bitset<64> pages;

    // True when the snapshot holds a record of this kind already; else it
    // does from now on.
    bool again(const TSpectrumFile& file, int index, Trecordkind kind)
    {
        auto held = [](bool& flag) {
            const bool was = flag;
            flag = true;
            return was;
        };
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
// no further back than low.
Tlead findlead(const TSpectrumFile& file, const std::vector<Trecordkind>& kinds, const Tregisterset& set, int low)
{
    const int before = set.first - 1;
    if (before >= low && kinds[size_t(before)] == rk_memory) {
        // A memory image right before the registers is theirs when the
        // machine or a raw file's switch comes right before it, or nothing
        // of another snapshot (the document's or a file's start).
        int image = before;
        while (image - 1 >= low && kinds[size_t(image - 1)] == rk_memory)
            --image;
        const int ahead = image - 1;
        if (ahead >= low && (kinds[size_t(ahead)] == rk_hardware || kinds[size_t(ahead)] == rk_rawswitch))
            return {ahead, sh_memoryfirst};
        if (ahead < 0 || kinds[size_t(ahead)] == rk_fileinfo)
            return {image, sh_memoryfirst};
        return {set.first, sh_registersfirst};
    }
    // Back to the machine record over what a chunked file holds before its
    // registers; a 128K SNA keeps the three banks of its memory image (RAM
    // pages 5, 2 and the one paged at C000h, which may be 5 or 2 again)
    // before the machine record.
    Tonce once;
    for (int i = before; i >= low; --i) {
        const Trecordkind kind = kinds[size_t(i)];
        if (kind == rk_hardware) {
            const int banks = i - 3;
            if (banks >= low && pagenumber(file.getblocktype(banks)) == 5 &&
                pagenumber(file.getblocktype(banks + 1)) == 2 && kinds[size_t(banks + 2)] == rk_page)
                return {banks, sh_hardwarefirst};
            return {i, sh_hardwarefirst};
        }
        if ((kind != rk_info && kind != rk_page) || once.again(file, i, kind))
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
int findend(const TSpectrumFile& file, const std::vector<Trecordkind>& kinds, const Tregisterset& set,
            const Tsnapshotrange& range, Tshape shape, int next)
{
    int end = set.last;
    if (shape == sh_marked) {
        for (int i = set.last + 1; i < next && !startsfile(file, i, kinds[size_t(i)]); ++i)
            end = i;
        return end;
    }
    Tonce once;
    for (int i = range.first; i < set.first; ++i)
        once.again(file, i, kinds[size_t(i)]);
    for (int i = set.last + 1; i < next; ++i) {
        const Trecordkind kind = kinds[size_t(i)];
        if (kind == rk_memory && shape != sh_memoryfirst) {
            // The memory image is the last of a snapshot whose registers come
            // first, but for what names its banks and an SLT file's extras.
            while (i < next && kinds[size_t(i)] == rk_memory)
                end = i++;
            if (i < next && kinds[size_t(i)] == rk_banks)
                end = i++;
            while (i < next && kinds[size_t(i)] == rk_sltextra)
                end = i++;
            break;
        }
        // After its memory and registers, a snapshot holds only information.
        const bool fits = kind == rk_info || (shape != sh_memoryfirst && (kind == rk_page || kind == rk_hardware));
        if (!fits || once.again(file, i, kind))
            break;
        end = i;
    }
    return end;
}

}  // namespace

std::vector<Tsnapshotrange> findsnapshots(const TSpectrumFile& file)
{
    const int count = file.getblockcount();
    std::vector<Trecordkind> kinds(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        kinds[size_t(i)] = kindof(file, i);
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
        } else if (filestart < 0 && k == 0) {
            // Nothing before it but records of its own.
            range.first = 0;
            shapes[k] = sh_marked;
        } else {
            Tlead lead = findlead(file, kinds, sets[k], low);
            // A machine record found before registers that name their own
            // after them is another snapshot's.
            if (lead.shape == sh_hardwarefirst && reachesafter(kinds, sets[k], rk_hardware))
                lead = {sets[k].first, sh_registersfirst};
            range.first = lead.first;
            shapes[k] = lead.shape;
        }
    }
    for (size_t k = 0; k < sets.size(); ++k) {
        const int next = k + 1 < sets.size() ? ranges[k + 1].first : count;
        ranges[k].last = findend(file, kinds, sets[k], ranges[k], shapes[k], next);
    }

    // A memory image right before the next registers is that snapshot's when
    // its own comes first; when neither has another, it could be either's.
    for (size_t k = 0; k + 1 < sets.size(); ++k)
        if (shapes[k] != sh_marked && shapes[k] != sh_memoryfirst && ranges[k].last + 1 == sets[k + 1].first &&
            ranges[k + 1].first == sets[k + 1].first && kinds[size_t(ranges[k].last)] == rk_memory &&
            !reachesafter(kinds, sets[k + 1], rk_memory))
            ranges[k].determined = ranges[k + 1].determined = false;

    // The records between two snapshots: those after the start of a tape's
    // or disk's file, or a disk's description, are the other files'. A
    // snapshot's records right after a snapshot are its own when a file
    // starts after them; with none, they could be the end of one or the
    // start of the other. After the start of a file that holds more than one
    // (a meta file) they are the next one's.
    for (size_t k = 0; k <= sets.size(); ++k) {
        const int from = k > 0 ? ranges[k - 1].last + 1 : 0;
        const int to = k < sets.size() ? ranges[k].first : count;
        enum { afterprevious, aftercontainer, foreign } state = k > 0 ? afterprevious : aftercontainer;
        int loose = -1;  // the last of the records right after the one before
        int own = -1;
        for (int i = from; i < to; ++i) {
            const Trecordkind kind = kinds[size_t(i)];
            if (kind == rk_fileheader || kind == rk_other) {
                state = foreign, own = -1;
            } else if (kind == rk_fileinfo) {
                state = aftercontainer, own = -1;
            } else if (state == afterprevious) {
                loose = i;
            } else if (state == aftercontainer && own < 0) {
                own = i;
            }
        }
        if (loose >= 0 && (state != afterprevious || k == sets.size()))
            ranges[k - 1].last = loose;
        else if (loose >= 0)
            ranges[k - 1].determined = ranges[k].determined = false;
        if (k < sets.size() && state == aftercontainer && own >= 0)
            ranges[k].first = own;
    }
    return ranges;
}

int snapshotofrecord(const std::vector<Tsnapshotrange>& ranges, int record)
{
    if (ranges.empty())
        return -1;
    for (size_t k = 0; k < ranges.size(); ++k)
        if (record >= ranges[k].first && record <= ranges[k].last)
            return int(k);
    return 0;
}
