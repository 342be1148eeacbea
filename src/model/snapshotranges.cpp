// Which records make up each snapshot of a document.
#include "model/snapshotranges.h"

#include "model/blocktypes.h"
#include "model/blocktyperuns.h"
#include "model/fileplaces.h"
#include "model/spectrumfile.h"

#include "common/utility.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// What a record of a block type is to the snapshots of a document.
enum Trecordkind : uint8_t {
    rk_unplaced,     // no kind given yet (the table below leaves none)
    rk_other,        // another file's: a tape's signal and data blocks, a disk's description...
    rk_fileheader,   // a file of a tape or disk image starts here
    rk_fileinfo,     // the file type, information and version records of a file read into the document
    rk_registers,    // the first record of a register set
    rk_registerpart, // the rest of a register set
    rk_section,      // a memory section: a snapshot's memory image or a file's data, told by the record
    rk_rom,          // an SZX file's custom ROM, or a section of a memory image by its group
    rk_page,         // a RAM page; a snapshot holds each page once
    rk_once,         // what a snapshot holds once: its machine, bank record, border, port value, TR-DOS switch
    rk_info,         // any other record of a snapshot
    // Kinds that only a record is given, by its neighbours:
    rk_memory,       // a section of a snapshot's memory image
    rk_filedata,     // a memory section of no header's and no snapshot's: a tape's block, a screen file
};

// The kind of every block type, in runs of the block-type table. Each type
// stands in exactly one run (checked below), so a block type added to the
// enumeration without its place here stops the build.
using Ttyperun = Tblocktyperun<Trecordkind>;

constexpr Ttyperun typeruns[] = {
    {noblock, noblock, rk_other},
    {tapeprogramheader, tapebrokenheader, rk_fileheader},
    {romblock, romblock, rk_rom},
    {screensblock, standardblock, rk_section},
    {customblock, tzxpuredata, rk_other},
    {rampage0block, rampage7block, rk_page},
    {warajevotonesampleblock, warajevotonesampleblock, rk_other},
    {sltlevelblock, sltborderblock, rk_info},
    {tzxpauseblock, tzxturbodata, rk_other},
    {szxcreatorblock, szxlinkeddskblock, rk_info},
    {tapecustomheader, tapecustomheader, rk_fileheader},
    {standardloader, betabasicloader, rk_other},
    {szxbeta128block, szxgeneralsoundrampage, rk_info},
    {reg1info, reg1info, rk_registers},
    {reg2info, iff2info, rk_registerpart},
    {borderinfo, borderinfo, rk_once},
    {rreginfo, joystickinfo, rk_info},
    {out7ffdinfo, out7ffdinfo, rk_once},
    {outfffdinfo, ayregsinfo, rk_info},
    {hardwaretype, hardwaretype, rk_once},
    {writeprotection, volumelabel, rk_other},
    {sempokeinfo, semswitch, rk_info},
    {snaswitch, snaswitch, rk_once},
    {spswitch, rawswitch, rk_info},
    {commonversioninfo, commonversioninfo, rk_fileinfo},
    {szxswitch, szxcovoxinfo, rk_info},
    {commonfiletypeinfo, commonfileinfo, rk_fileinfo},
    {mdrprogramheader, dskheaderless, rk_fileheader},
    {extendeddatablock, metablock, rk_other},
    {trdprogramheader, trdprintheader, rk_fileheader},
    {trdformat_ds80tracks, trdformat_ss40tracks, rk_other},
    {out1ffdinfo, outeff7info, rk_info},
    {rampage8block, rampage63block, rk_page},
    {commonrambankinfo, commonrambankinfo, rk_once},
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

constexpr std::array<Trecordkind, blocktypecount> typekinds = placeblocktyperuns(typeruns, rk_unplaced);
static_assert(everyblocktypeinonerun(typeruns), "every block type stands in one run of typeruns");

Trecordkind kindoftype(int type)
{
    return isvalidblocktype(type) ? typekinds[size_t(type)] : rk_other;
}

bool issection(int type)
{
    const Trecordkind kind = kindoftype(type);
    return kind == rk_section || kind == rk_rom;
}

// A record of no snapshot: it ends the run of snapshot records before it.
// The one kind a snapshot may still reach over is a data block of no
// header's beside a snapshot without a memory image, which could be its
// memory put together by hand (findsnapshots widens its range over them).
bool foreign(Trecordkind kind)
{
    return kind == rk_other || kind == rk_fileheader || kind == rk_filedata;
}

// Where nothing says where each file began (a run of an older meta file's
// records), the record starts a file: its file type record, or its header on
// a tape or disk.
bool startsfile(const TSpectrumFile& file, int index, Trecordkind kind)
{
    return kind == rk_fileheader || (kind == rk_fileinfo && file.getblocktype(index) == commonfiletypeinfo);
}

// The header of a disk's snapshot file, whose records follow it.
bool snapshotheader(int type)
{
    return type == mgt48ksnapshotheader || type == mgt128ksnapshotheader;
}

// The records are read as a meta file keeps them: a file's information and
// version records, which a meta file leaves out, stand between no records
// that belong together, so that a document is told the same after one.
// The next record after index (up to last) that a meta file keeps.
int nextkept(const TSpectrumFile& file, int index, int last)
{
    int i = index + 1;
    while (i <= last && describesreadfile(file.getblocktype(i)))
        ++i;
    return i;
}

// Whether the memory sections from first on are the data of a file: a
// header stands right before them (over a TZX block's addition), in the
// file they stand in (a header before that file's start is another file's).
bool dataofheader(const TSpectrumFile& file, int first)
{
    for (int i = first - 1; i >= 0 && file.blocks().place(i + 1).begins == 0; --i) {
        const int type = file.getblocktype(i);
        if (isblocktypein(uint16_t(type), additionblocktypes) || describesreadfile(type))
            continue;
        return kindoftype(type) == rk_fileheader;
    }
    return false;
}

// Each record's kind, and for each record the first of its group of memory
// sections (itself for any other record).
struct Trecords {
    std::vector<Trecordkind> kinds;
    std::vector<int> imagefirst;
};

Trecords classify(const TSpectrumFile& file)
{
    const int count = std::max(file.getblockcount(), 0);
    Trecords r;
    r.kinds.resize(size_t(count));
    r.imagefirst.resize(size_t(count));
    auto samegroup = [&](int a, int b) {
        return b >= 0 && b < count && issection(file.getblocktype(b)) && file.getblocknumber(a) == file.getblocknumber(b);
    };
    for (int i = 0; i < count; ++i) {
        const int type = file.getblocktype(i);
        Trecordkind kind = kindoftype(type);
        // Sections of one split block share its number; only the first
        // keeps the block's address, and all are what the first is.
        const bool section = kind == rk_section || kind == rk_rom;
        const bool joined = section && samegroup(i, i - 1);
        r.imagefirst[size_t(i)] = joined ? r.imagefirst[size_t(i - 1)] : i;
        if (section) {
            // An SLT file's loading screen is joined to its border record.
            const bool sltscreen = type == screensblock && i + 1 < count && file.getblocktype(i + 1) == sltborderblock &&
                                   file.getblocknumber(i + 1) == file.getblocknumber(i);
            if (sltscreen)
                kind = rk_info;
            else if (joined)
                kind = r.kinds[size_t(r.imagefirst[size_t(i)])];
            else if (dataofheader(file, i))
                kind = rk_other;
            else if (file.getblockaddress(i, false) >= 0)
                kind = rk_memory;
            else
                kind = kind == rk_rom && !samegroup(i, i + 1) ? rk_info : rk_filedata;
        }
        r.kinds[size_t(i)] = kind;
    }
    return r;
}

// A record of the kinds only a snapshot holds: its registers, memory image,
// RAM pages, machine and the like (not a record of information alone, such
// as a ULAplus palette).
bool ofsnapshotonly(Trecordkind kind)
{
    return kind == rk_registers || kind == rk_registerpart || kind == rk_memory || kind == rk_page || kind == rk_once;
}

Tsnapshotrange untoldrange(int first, int last, int earliest, int latest, int named)
{
    Tsnapshotrange range;
    range.first = first, range.last = last, range.earliest = earliest, range.latest = latest, range.named = named;
    return range;
}

bool ofregisters(Trecordkind kind)
{
    return kind == rk_registers || kind == rk_registerpart;
}

// What a snapshot holds once: one register set, one memory image, each RAM
// page, its machine, bank record, border, port value and TR-DOS switch.
// Whether two records clash is a matter of the two alone, so a run of
// records without a clash is one that any part of it also is.
struct Theld {
    std::bitset<blocktypecount> types;
    int image = -1;          // the first section of its memory image
    int registers = -1;      // the first record of its register set
    std::vector<int> pages;  // its RAM page records

    // Whether the record would be a second of a kind the snapshot holds
    // (of a register set or a memory image other than the one of unit).
    // A page of the same bytes as the one held is that page again, as a
    // 128K SNA file holds the bank paged at C000h when it is 2 or 5.
    bool clashes(const TSpectrumFile& file, const Trecords& records, int index, int unit) const
    {
        const Trecordkind kind = records.kinds[size_t(index)];
        const int type = file.getblocktype(index);
        if (kind == rk_memory)
            return image >= 0 && image != records.imagefirst[size_t(index)];
        if (ofregisters(kind))
            return registers >= 0 && registers != unit;
        if (kind == rk_page) {
            // The record's bytes (as far as its length), not copied.
            auto bytes = [&](int i) {
                const std::string* data = file.getblockdata(i);
                const int32_t length = file.getblocklength(i);
                return data && length >= 0 ? std::string_view(*data).substr(0, size_t(length)) : std::string_view();
            };
            for (int page : pages)
                if (file.getblocktype(page) == type)
                    return bytes(page) != bytes(index);
            return false;
        }
        return kind == rk_once && types.test(size_t(type));
    }

    void hold(const TSpectrumFile& file, const Trecords& records, int index, int unit)
    {
        const Trecordkind kind = records.kinds[size_t(index)];
        const int type = file.getblocktype(index);
        if (kind == rk_memory)
            image = records.imagefirst[size_t(index)];
        else if (ofregisters(kind))
            registers = unit;
        else if (kind == rk_page && std::none_of(pages.begin(), pages.end(),
                                                 [&](int page) { return file.getblocktype(page) == type; }))
            pages.push_back(index);
        else if (kind == rk_once)
            types.set(size_t(type));
    }

    // Whether the unit first..last clashes; else it holds it from now on.
    bool take(const TSpectrumFile& file, const Trecords& records, int first, int last)
    {
        for (int i = first; i <= last; ++i)
            if (clashes(file, records, i, first))
                return true;
        for (int i = first; i <= last; ++i)
            hold(file, records, i, first);
        return false;
    }
};

// Records that one snapshot holds together or not at all: a register set
// (its records of rising type, as every reader writes them; one cut short
// by an edit is a set of its own, so that no snapshot takes part of its
// registers from another file), the sections of one memory image.
std::vector<std::pair<int, int>> unitsofzone(const TSpectrumFile& file, const Trecords& records, int zonefirst,
                                             int zonelast)
{
    std::vector<std::pair<int, int>> units;
    for (int i = zonefirst; i <= zonelast;) {
        int last = i;
        for (int next = nextkept(file, last, zonelast); next <= zonelast; next = nextkept(file, last, zonelast)) {
            const bool with = ofregisters(records.kinds[size_t(i)])
                                  ? records.kinds[size_t(next)] == rk_registerpart &&
                                        file.getblocktype(next) > file.getblocktype(last)
                                  : records.imagefirst[size_t(next)] == records.imagefirst[size_t(i)] &&
                                        records.imagefirst[size_t(next)] != next;
            if (!with)
                break;
            last = next;
        }
        units.emplace_back(i, last);
        i = last + 1;
    }
    return units;
}

// The snapshots of one run of snapshot records (a zone: from a file's start
// or the record after another file's to the next of either). Each file
// read into a document begins with its file type record, so a zone is one
// file's unless that record was deleted, or the document comes from an
// older meta file, which left those records out. So a zone is cut wherever
// it holds two of a kind a snapshot holds once, into as few snapshots as
// that takes: the first as far as it goes without a clash, the next from
// there, and so on (the cuts as late as they can be), and the same from the
// zone's end backwards (as early as they can be). A record between the two
// cuts could be either snapshot's, and the ranges say so; every way within
// them keeps each snapshot to one of each kind. A zone of no registers,
// memory image or RAM page (a picture's palette, or the border record of a
// snapshot put together by hand left beside its data) is no snapshot by
// itself; one cut from a zone is what is left of a file.
void splitzone(const TSpectrumFile& file, const Trecords& records, int zonefirst, int zonelast,
               std::vector<Tsnapshotrange>& ranges)
{
    if (std::none_of(records.kinds.begin() + zonefirst, records.kinds.begin() + zonelast + 1,
                     [](Trecordkind kind) { return ofregisters(kind) || kind == rk_memory || kind == rk_page; }))
        return;
    const std::vector<std::pair<int, int>> units = unitsofzone(file, records, zonefirst, zonelast);
    // The first record of each snapshot after the first, cut late and early.
    std::vector<int> late, early;
    Theld held;
    for (const auto& [first, last] : units)
        if (held.take(file, records, first, last)) {
            late.push_back(first);
            held = Theld{};
            held.take(file, records, first, last);
        }
    held = Theld{};
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit)
        if (held.take(file, records, unit->first, unit->second)) {
            early.push_back(unit->second + 1);
            held = Theld{};
            held.take(file, records, unit->first, unit->second);
        }
    std::reverse(early.begin(), early.end());
    // Both ways cut a zone into the fewest snapshots it can be (whether two
    // records clash does not hang on the others), so into as many.
    if (early.size() != late.size()) {
        ranges.push_back(untoldrange(zonefirst, zonefirst - 1, zonefirst, zonelast, zonefirst));
        return;
    }
    const size_t n = late.size() + 1;
    for (size_t k = 0; k < n; ++k) {
        Tsnapshotrange range;
        range.first = k == 0 ? zonefirst : late[k - 1];
        range.earliest = k == 0 ? zonefirst : early[k - 1];
        range.last = k + 1 == n ? zonelast : early[k] - 1;
        range.latest = k + 1 == n ? zonelast : late[k] - 1;
        // Named by its register set, else by its disk header, else by its
        // first record of a snapshot's own.
        auto find = [&](int from, int to, auto&& is) {
            for (int i = std::max(from, zonefirst); i <= to; ++i)
                if (is(records.kinds[size_t(i)]))
                    return i;
            return -1;
        };
        range.named = find(range.first, range.last, ofregisters);
        if (range.named < 0)
            range.named = find(range.earliest, range.latest, ofregisters);
        if (n == 1 && snapshotheader(file.getblocktype(zonefirst)))
            range.named = zonefirst;
        if (range.named < 0)
            range.named = find(range.earliest, range.latest, ofsnapshotonly);
        ranges.push_back(range);
    }
}

// The snapshots of a run of records that nothing tells apart (an older
// meta file's, or records before any file's start): zone by zone, as files
// and other files' records divide them, each zone cut where it holds a kind
// twice. A snapshot without a memory image could take the data blocks right
// beside it for its memory (one put together by hand), or they could be a
// tape's or a disk's: it could reach over them, but not over the start of
// its own file, nor out of the run.
void untoldsnapshots(const TSpectrumFile& file, const Trecords& records, int runfirst, int runlast,
                     std::vector<Tsnapshotrange>& ranges)
{
    const std::vector<Trecordkind>& kinds = records.kinds;
    const size_t from = ranges.size();
    int zonefirst = -1;
    auto closezone = [&](int last) {
        if (zonefirst >= 0)
            splitzone(file, records, zonefirst, last, ranges);
        zonefirst = -1;
    };
    for (int i = runfirst; i <= runlast; ++i) {
        const Trecordkind kind = kinds[size_t(i)];
        if (startsfile(file, i, kind) || (i == runfirst && kind == rk_fileinfo)) {
            closezone(i - 1);
            if (kind == rk_fileinfo || snapshotheader(file.getblocktype(i)))
                zonefirst = i;
        } else if (foreign(kind)) {
            closezone(i - 1);
        } else if (zonefirst < 0) {
            zonefirst = i;
        }
    }
    closezone(runlast);

    for (size_t k = from; k < ranges.size(); ++k) {
        Tsnapshotrange& range = ranges[k];
        if (std::any_of(kinds.begin() + range.earliest, kinds.begin() + range.latest + 1,
                        [](Trecordkind kind) { return kind == rk_memory; }))
            continue;
        const int after = k + 1 < ranges.size() ? ranges[k + 1].earliest : runlast + 1;
        while (range.latest + 1 < after && kinds[size_t(range.latest + 1)] == rk_filedata)
            ++range.latest;
        const int before = k > from ? ranges[k - 1].latest : runfirst - 1;
        while (range.earliest - 1 > before && !startsfile(file, range.earliest, kinds[size_t(range.earliest)]) &&
               kinds[size_t(range.earliest - 1)] == rk_filedata)
            --range.earliest;
    }
}

// What of a file's records a snapshot holds, by kind: a register set, a
// memory image, a RAM page of a number, one of the kinds it holds once, or
// none of these (anything else it holds, as many as there are). A unit is
// members first..last (positions in the file's records), all read with one
// file.
struct Tunit {
    size_t first, last;
    int key;  // the kind (keyregisters, keymemory, a block type), or keyany
    uint64_t origin;
};
constexpr int keyany = -1, keyregisters = -2, keymemory = -3;

// The snapshot of a file told apart from its neighbours (or of one of its
// disk's snapshot files, or the records of a run not told apart that were
// read with one file no longer in the document): its records (members, in
// order; identity, the file's) are the file's, whatever their kinds, and it
// takes those of a snapshot's kinds that were read with one file: its own,
// else the one other file all of them were read with. Records made in the
// document (read with none) go with either; those read with any other file
// are left, and where no file's are its own and more than one other file's
// stand in it, it is refused, naming them.
void toldsnapshot(const TSpectrumFile& file, const Trecords& records, uint64_t identity,
                  const std::vector<int>& members, std::vector<Tsnapshotrange>& ranges)
{
    const std::vector<Trecordkind>& kinds = records.kinds;
    auto ofsnapshot = [&](int i) { return ofsnapshotonly(kinds[size_t(i)]) || kinds[size_t(i)] == rk_info; };
    if (members.empty() || std::none_of(members.begin(), members.end(), [&](int i) {
            const Trecordkind kind = kinds[size_t(i)];
            return ofregisters(kind) || kind == rk_memory || kind == rk_page;
        }))
        return;
    auto origin = [&](int i) { return file.blocks().place(i).origin; };
    // The next member after position p that a meta file keeps.
    auto nextkept = [&](size_t p) {
        size_t next = p + 1;
        while (next < members.size() && describesreadfile(file.getblocktype(members[next])))
            ++next;
        return next;
    };
    // The units: a register set (records of rising type one after another,
    // read with one file), the sections of one memory image, any other record.
    std::vector<Tunit> units;
    for (size_t p = 0; p < members.size();) {
        const int i = members[p];
        if (!ofsnapshot(i)) {
            ++p;
            continue;
        }
        const Trecordkind kind = kinds[size_t(i)];
        size_t end = p;
        int key = keyany;
        auto extend = [&](auto&& with) {
            for (size_t next = nextkept(end);
                 next < members.size() && origin(members[next]) == origin(i) && with(members[next], members[end]);
                 next = nextkept(end))
                end = next;
        };
        if (ofregisters(kind)) {
            key = keyregisters;
            extend([&](int next, int last) {
                return kinds[size_t(next)] == rk_registerpart && file.getblocktype(next) > file.getblocktype(last);
            });
        } else if (kind == rk_memory) {
            key = keymemory;
            extend([&](int next, int) {
                return records.imagefirst[size_t(next)] == records.imagefirst[size_t(i)] &&
                       records.imagefirst[size_t(next)] != next;
            });
        } else if (kind == rk_page || kind == rk_once) {
            key = file.getblocktype(i);
        }
        units.push_back({p, end, key, origin(i)});
        p = end + 1;
    }
    auto unitrecords = [&](const Tunit& unit, auto&& each) {
        for (size_t p = unit.first; p <= unit.last; ++p)
            if (ofsnapshot(members[p]))
                each(members[p]);
    };

    Tsnapshotrange range;
    range.first = range.earliest = members.front();
    range.last = range.latest = members.back();
    range.told = true;
    if (size_t(range.last - range.first) + 1 != members.size())
        range.members = members;
    // The file whose records it takes: its own where it holds any of the
    // kinds only a snapshot holds, else the one other file they were read
    // with.
    uint64_t taken = 0;
    std::vector<uint64_t> others;
    for (const Tunit& unit : units) {
        if (!ofsnapshotonly(kinds[size_t(members[unit.first])]))
            continue;
        if (identity != 0 && unit.origin == identity)
            taken = identity;
        else if (unit.origin != 0 && std::find(others.begin(), others.end(), unit.origin) == others.end())
            others.push_back(unit.origin);
    }
    if (taken == 0 && others.size() == 1)
        taken = others.front();
    range.mixed = taken == 0 && others.size() > 1;
    std::vector<bool> candidate(units.size());
    for (size_t u = 0; u < units.size(); ++u) {
        candidate[u] = units[u].origin == 0 || (taken != 0 && units[u].origin == taken);
        if (!candidate[u])
            unitrecords(units[u], [&](int i) { range.left.push_back(i); });
    }
    std::sort(range.left.begin(), range.left.end());

    // Units of one kind clash unless they are pages of the same bytes (a
    // 128K SNA file holds the bank paged at C000h twice when it is 2 or 5).
    // Its own are those read with the file it takes.
    auto own = [&](const Tunit& unit) { return taken != 0 && unit.origin == taken; };
    auto clash = [&](const std::vector<const Tunit*>& same) {
        if (same.size() < 2)
            return false;
        // Parts of one register set read with one file (a record of it
        // moved away from the others) are that set, where no register
        // record is there twice.
        if (same.front()->key == keyregisters) {
            std::bitset<blocktypecount> types;
            bool twice = false;
            for (const Tunit* unit : same)
                unitrecords(*unit, [&](int i) {
                    const int type = file.getblocktype(i);
                    twice = twice || types.test(size_t(type)) || unit->origin != same.front()->origin;
                    types.set(size_t(type));
                });
            return twice;
        }
        const int first = members[same.front()->first];
        if (kinds[size_t(first)] != rk_page)
            return true;
        Theld held;
        held.take(file, records, first, members[same.front()->last]);
        for (size_t k = 1; k < same.size(); ++k)
            if (held.clashes(file, records, members[same[k]->first], members[same[k]->first]))
                return true;
        return false;
    };
    std::vector<bool> taking = candidate;
    std::vector<int> keys;
    for (size_t u = 0; u < units.size(); ++u)
        if (candidate[u] && units[u].key != keyany &&
            std::find(keys.begin(), keys.end(), units[u].key) == keys.end())
            keys.push_back(units[u].key);
    for (int key : keys) {
        std::vector<const Tunit*> same, owned;
        for (size_t u = 0; u < units.size(); ++u)
            if (candidate[u] && units[u].key == key) {
                same.push_back(&units[u]);
                if (own(units[u]))
                    owned.push_back(&units[u]);
            }
        if (!clash(same))
            continue;
        if (owned.empty() || clash(owned)) {
            range.doubled = true;
            continue;
        }
        for (size_t u = 0; u < units.size(); ++u)
            if (candidate[u] && units[u].key == key && !own(units[u]))
                taking[u] = false;
    }
    bool image = false;
    for (size_t u = 0; u < units.size(); ++u)
        if (taking[u]) {
            image = image || units[u].key == keymemory;
            unitrecords(units[u], [&](int i) { range.records.push_back(i); });
        }
    std::sort(range.records.begin(), range.records.end());
    // Data blocks beside a snapshot without memory could be its memory put
    // together by hand, when they were read with the file it takes or made.
    if (!image)
        for (int i : members)
            if (kinds[size_t(i)] == rk_filedata && (origin(i) == 0 || origin(i) == taken))
                range.optional.push_back(i);
    // Named by its disk header, else by its register set, else by its first
    // record of a snapshot's own.
    auto find = [&](const std::vector<int>& among, auto&& is) {
        for (int i : among)
            if (is(kinds[size_t(i)]))
                return i;
        return -1;
    };
    range.named = snapshotheader(file.getblocktype(members.front())) ? members.front() : find(range.records, ofregisters);
    if (range.named < 0)
        range.named = find(range.records, ofsnapshotonly);
    if (range.named < 0)
        range.named = find(members, ofregisters);
    if (range.named < 0)
        range.named = members.front();
    ranges.push_back(std::move(range));
}

// A file told apart from its neighbours (its records, in order): one
// snapshot, or (a disk's) one for each snapshot file, each from its header on.
void toldfile(const TSpectrumFile& file, const Trecords& records, uint64_t identity, const std::vector<int>& members,
              std::vector<Tsnapshotrange>& ranges)
{
    size_t from = 0;
    for (size_t p = 1; p <= members.size(); ++p)
        if (p == members.size() || snapshotheader(file.getblocktype(members[p]))) {
            toldsnapshot(file, records, identity,
                         std::vector<int>(members.begin() + std::ptrdiff_t(from), members.begin() + std::ptrdiff_t(p)),
                         ranges);
            from = p;
        }
}

// The snapshots of a run of records that no file's start tells apart
// (records before every file's start, or a run of an older meta file).
// Records read with a file (moved or pasted there) are that file's: those
// of a file the document tells apart were moved out of it and belong to no
// snapshot (a disk's data block there is no memory image); those of a file
// it does not (records pasted without their file) are that file's
// snapshot, each file's apart. Records read with no file (an older meta
// file's, or made by hand) are found by their kinds, the others passed
// over as another file's.
void looserun(const TSpectrumFile& file, const Trecords& records, const std::unordered_set<uint64_t>& begun,
              int runfirst, int runlast, std::vector<Tsnapshotrange>& ranges)
{
    const size_t from = ranges.size();
    std::vector<uint64_t> origins;
    std::unordered_map<uint64_t, std::vector<int>> read;
    bool unread = false;
    for (int i = runfirst; i <= runlast; ++i) {
        const uint64_t origin = file.blocks().place(i).origin;
        if (origin == 0) {
            unread = unread || records.kinds[size_t(i)] != rk_fileinfo;
            continue;
        }
        auto& group = read[origin];
        if (group.empty())
            origins.push_back(origin);
        group.push_back(i);
    }
    for (const uint64_t origin : origins)
        if (!begun.contains(origin))
            toldfile(file, records, origin, read[origin], ranges);
    if (unread) {
        if (origins.empty()) {
            untoldsnapshots(file, records, runfirst, runlast, ranges);
        } else {
            Trecords unreadonly = records;
            for (const auto& [origin, group] : read)
                for (int i : group)
                    unreadonly.kinds[size_t(i)] = rk_other;
            untoldsnapshots(file, unreadonly, runfirst, runlast, ranges);
        }
    }
    std::stable_sort(ranges.begin() + std::ptrdiff_t(from), ranges.end(),
                     [](const Tsnapshotrange& a, const Tsnapshotrange& b) {
                         return std::min(a.first, a.earliest) < std::min(b.first, b.earliest);
                     });
}

}  // namespace

bool Tsnapshotrange::holds(int record) const
{
    if (!members.empty())
        return std::binary_search(members.begin(), members.end(), record);
    return record >= first && record <= last;
}

std::vector<Tsnapshotrange> findsnapshots(const TSpectrumFile& file)
{
    const int count = file.getblockcount();
    const Trecords records = classify(file);
    const std::vector<Trecordkind>& kinds = records.kinds;
    std::vector<Tsnapshotrange> ranges;

    // A snapshot put together by hand: one register set and no memory image,
    // nothing of another file, not even a file type record, and nothing of a
    // snapshot's own kinds read with a file: the data blocks beside it are
    // its memory.
    if (std::count(kinds.begin(), kinds.end(), rk_registers) == 1 &&
        std::none_of(kinds.begin(), kinds.end(), [](Trecordkind kind) {
            return kind == rk_memory || kind == rk_fileheader || kind == rk_other || kind == rk_fileinfo;
        })) {
        bool told = false;
        for (int i = 0; i < count && !told; ++i)
            told = beginstoldfile(file, i) || (ofsnapshotonly(kinds[size_t(i)]) && file.blocks().place(i).origin != 0);
        if (!told) {
            const int set = int(std::find(kinds.begin(), kinds.end(), rk_registers) - kinds.begin());
            ranges.push_back(untoldrange(0, count - 1, 0, count - 1, set));
            return ranges;
        }
    }

    // One pass over the runs of records between files' starts: a file told
    // apart (its runs taken together, where files were put into its
    // middle), or a run that nothing tells apart.
    std::unordered_map<uint64_t, std::vector<int>> toldrecords;
    std::unordered_set<uint64_t> begun;
    std::vector<std::pair<int, int>> runs;
    for (int first = 0; first < count;) {
        int last = first;
        while (last + 1 < count && file.blocks().place(last + 1).begins == 0)
            ++last;
        runs.emplace_back(first, last);
        if (beginstoldfile(file, first)) {
            const uint64_t identity = file.blocks().place(first).begins;
            begun.insert(identity);
            std::vector<int>& members = toldrecords[identity];
            for (int i = first; i <= last; ++i)
                members.push_back(i);
        }
        first = last + 1;
    }
    for (const auto& [first, last] : runs) {
        const uint64_t identity = file.blocks().place(first).begins;
        if (!beginstoldfile(file, first)) {
            looserun(file, records, begun, first, last, ranges);
        } else if (const auto told = toldrecords.find(identity); told != toldrecords.end()) {
            toldfile(file, records, identity, told->second, ranges);
            toldrecords.erase(told);
        }
    }
    // In the order of their first records a meta file keeps: a file whose
    // first run holds only its information records (files were put into
    // its middle) comes where its records go on, in the document as after
    // a meta file.
    auto firstkept = [&](const Tsnapshotrange& range) {
        if (!range.members.empty()) {
            for (int i : range.members)
                if (!describesreadfile(file.getblocktype(i)))
                    return i;
            return range.members.front();
        }
        const int from = std::min(range.first, range.earliest), to = std::max(range.last, range.latest);
        for (int i = from; i <= to; ++i)
            if (!describesreadfile(file.getblocktype(i)))
                return i;
        return from;
    };
    std::vector<std::pair<int, size_t>> order;
    for (size_t k = 0; k < ranges.size(); ++k)
        order.emplace_back(firstkept(ranges[k]), k);
    if (!std::is_sorted(order.begin(), order.end())) {
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Tsnapshotrange> sorted;
        for (const auto& [key, k] : order)
            sorted.push_back(std::move(ranges[k]));
        ranges = std::move(sorted);
    }
    return ranges;
}

std::vector<int> snapshotsofrecord(const std::vector<Tsnapshotrange>& ranges, int record)
{
    if (ranges.empty())
        return {};
    std::vector<int> could;
    for (size_t k = 0; k < ranges.size(); ++k) {
        if (ranges[k].holds(record))
            return {int(k)};
        if (!ranges[k].told && record >= ranges[k].earliest && record <= ranges[k].latest)
            could.push_back(int(k));
    }
    // Records two snapshots share are one's or the other's; data blocks one
    // snapshot could take for its memory could as well be nobody's.
    if (could.size() < 2 && (could.empty() || could.front() != 0))
        could.insert(could.begin(), 0);
    return could;
}

std::vector<std::vector<int>> snapshotways(const Tsnapshotrange& range, size_t limit)
{
    std::vector<std::vector<int>> ways;
    if (range.told) {
        if (range.doubled || range.mixed)
            return ways;
        ways.push_back(range.records);
        if (!range.optional.empty()) {
            std::vector<int> with = range.records;
            with.insert(with.end(), range.optional.begin(), range.optional.end());
            std::sort(with.begin(), with.end());
            ways.push_back(std::move(with));
        }
        return ways;
    }
    const int64_t firsts = int64_t(range.first) - range.earliest + 1, lasts = int64_t(range.latest) - range.last + 1;
    if (firsts < 1 || lasts < 1 || firsts * lasts > int64_t(limit))
        return ways;
    auto span = [&](int first, int last) {
        std::vector<int> way;
        for (int i = first; i <= last; ++i)
            way.push_back(i);
        ways.push_back(std::move(way));
    };
    if (range.first <= range.last)
        span(range.first, range.last);
    for (int first = range.first; first >= range.earliest; --first)
        for (int last = range.last; last <= range.latest; ++last)
            if ((first != range.first || last != range.last) && first <= last)
                span(first, last);
    return ways;
}

void appendsnapshotrecords(const TSpectrumFile& file, const std::vector<int>& records, TSpectrumFile& target)
{
    for (size_t k = 0; k < records.size();) {
        size_t end = k;
        while (end + 1 < records.size() && records[end + 1] == records[end] + 1)
            ++end;
        target.appendblocks(file, records[k], records[end]);
        k = end + 1;
    }
}

std::string mixedsnapshottext(const TSpectrumFile& file, const Tsnapshotrange& range)
{
    std::vector<int> firsts;
    std::vector<uint64_t> seen;
    for (int i : range.left)
        if (const uint64_t origin = file.blocks().place(i).origin;
            std::find(seen.begin(), seen.end(), origin) == seen.end()) {
            seen.push_back(origin);
            firsts.push_back(i);
        }
    return std::string(mixedsnapshothead) + " The first of each file's:" + namedrecordlines(file, firsts) +
           "\r\nDelete or move out the records of all files but one, and save again!";
}

std::vector<int> straysnapshotrecords(const TSpectrumFile& file)
{
    const Trecords records = classify(file);
    std::vector<int> strays;
    for (int i = 0; i < file.getblockcount(); ++i)
        if (ofsnapshotonly(records.kinds[size_t(i)]) && file.blocks().place(i).origin != 0)
            strays.push_back(i);
    return strays;
}

std::string straysnapshottext(const TSpectrumFile& file, const std::vector<int>& records)
{
    return std::string(straysnapshothead) + namedrecordlines(file, records) +
           "\r\nMove them back into their files, or delete them, and save again!";
}

std::string leftrecordstext(const TSpectrumFile& file, const Tsnapshotrange& range)
{
    if (range.left.empty())
        return {};
    const size_t n = range.left.size();
    const std::string first = file.getblocklabel(range.left.front());
    return "A snapshot is written from the records of one file as they were read: " +
           (n == 1 ? "1 record here was read with another file than the one the snapshot is written from, and is "
                              "left: " +
                                  first + "."
                   : std::to_string(n) +
                         " records here were read with another file than the one the snapshot is written from, and "
                         "are left: " +
                         first + " and the others named below.");
}

bool issnapshotblocktype(int type)
{
    switch (kindoftype(type)) {
    case rk_registers:
    case rk_registerpart:
    case rk_section:
    case rk_rom:
    case rk_page:
    case rk_once:
    case rk_info: return true;
    default: return false;
    }
}

bool isfileheaderblocktype(int type)
{
    return kindoftype(type) == rk_fileheader;
}
