// Generated snapshot documents (snapshotdocuments.h) taken along the roads
// on which records leave their files: a file's records pasted without its
// file type and information records (into a new document, before every
// file, into another file, at the end), a file's start cut and pasted back
// where it stood, a whole file pasted into the middle of another, a meta
// block holding files exploded inside a file, and a meta file of the
// document whose place bytes are damaged. Every snapshot a save writes is
// read here by the SNA layout itself, not by our reader, and must hold the
// registers and the memory pages of one generated file as it was made (each
// file's registers and banks follow from its seed); every refusal says
// why; a document saved as a meta file and read back saves as it did; a
// file's start cut and pasted back leaves every record in the file it
// stood in. For the tests, the save fuzz target and the snapshot document
// bench.
#pragma once

#include "snapshotmoves.h"

#include "model/fileplaces.h"
#include "model/metapacking.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace snapshotroads {

using namespace snapshotdocuments;

// The first byte of a save fuzz input that makes the rest the choices of a
// document taken along the roads (tests/fuzz/fuzz_save.cpp, and its seeds).
constexpr uint8_t fuzzbyte = 254;

// ---------------------------------------------------------------- reading an SNA file

// What an SNA file holds, by the seeds of the generated files: the seed
// whose registers it holds (-1: none's), and for each 16K page of its memory
// the seed whose bank it is (-1: none's).
struct Tsnacontent {
    bool read = false;
    int registers = -1;
    std::vector<int> pages;

    // Every register and page known comes from one seed; strict: with known
    // registers, every page is known too (none from a tape or a disk).
    bool onefile(bool strict) const
    {
        int seed = registers;
        for (const int page : pages) {
            if (page < 0) {
                if (strict && registers >= 0)
                    return false;
                continue;
            }
            if (seed >= 0 && page != seed)
                return false;
            seed = page;
        }
        return read;
    }
};

// The banks of the seeds, made once per check.
class Tbanks {
public:
    explicit Tbanks(const std::vector<int>& seeds)
    {
        for (const int seed : seeds)
            for (int bank = 0; bank < 8; ++bank)
                banks_.push_back({seed, seededbank(seed, bank)});
    }
    // The seed of the bank the page is, apart from the bytes masked (the
    // stack, where a format keeps the program counter and more); -1 none.
    int seedof(std::string_view page, size_t maskfrom, size_t maskto) const
    {
        for (const auto& [seed, bank] : banks_) {
            const std::string_view b(bank);
            if (maskfrom >= maskto || maskfrom >= page.size()) {
                if (b == page)
                    return seed;
                continue;
            }
            const size_t to = std::min(maskto, page.size());
            if (b.substr(0, maskfrom) == page.substr(0, maskfrom) && b.substr(to) == page.substr(to))
                return seed;
        }
        return -1;
    }

private:
    std::vector<std::pair<int, std::string>> banks_;
};

// Reads the SNA layout: the 27-byte header, the 48K RAM and, in a 128K
// file, the extension and the further banks.
inline Tsnacontent readsna(const std::string& bytes, const Tbanks& banks, const std::vector<int>& seeds)
{
    Tsnacontent c;
    constexpr size_t header = 27, page = 16384;
    const bool is48k = bytes.size() == header + 3 * page;
    if (!is48k && bytes.size() != header + 3 * page + 4 + 5 * page &&
        bytes.size() != header + 3 * page + 4 + 6 * page)
        return c;
    auto word = [&](size_t at) { return int(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const int hl = word(9), bc = word(13);
    int sp = word(23), pc;
    if (is48k) {
        if (sp < 16384 || sp > 65534)
            return c;
        pc = word(header + size_t(sp) - 16384);
        sp += 2;
    } else {
        pc = word(header + 3 * page);
    }
    c.read = true;
    for (const int seed : seeds) {
        const Tsnapshotregisters r = seededregisters(seed);
        if (r.bc == bc && r.hl == hl && r.pc == pc)
            c.registers = seed;
    }
    // Ten bytes around the stack pointer are the formats' own.
    const size_t stack = size_t(std::max(sp - 16384 - 8, 0));
    for (size_t k = 0; k < 3; ++k) {
        const size_t from = k * page;
        const size_t maskfrom = stack >= from ? stack - from : 0, maskto = stack + 10 >= from ? stack + 10 - from : 0;
        c.pages.push_back(banks.seedof(std::string_view(bytes).substr(header + from, page), maskfrom, maskto));
    }
    for (size_t at = header + 3 * page + 4; at + page <= bytes.size(); at += page)
        c.pages.push_back(banks.seedof(std::string_view(bytes).substr(at, page), 0, 0));
    return c;
}

// ---------------------------------------------------------------- the roads

enum Troadkind { rd_body, rd_cutstart, rd_file, rd_explode, rd_count };

// One road, as the choices give it; each number is taken modulo what the
// document holds when it is taken.
struct Troad {
    int kind = rd_body;
    int file = 0;      // the file whose records go
    int target = 0;    // the file they go into
    int place = 0;     // where: a new document, before every file, inside the target, the end
    int at = 0;        // which record of the target
    bool restore = true;  // pasted in this run of the program (the records' places come back)
    bool two = false;  // an exploded meta block holds the next file too
};

// How a meta file of the document is damaged in its place bytes (bytes 19
// to 27 of each record's fixed part).
enum Tdamage {
    dm_none,
    dm_flags,      // byte 19 of every record set to a value
    dm_nostarts,   // byte 19 of every record cleared
    dm_nonumbers,  // bytes 20..23 of every record cleared: starts without their file's number
    dm_noorigins,  // bytes 24..27 of every record cleared
    dm_oneorigin,  // every record read with the first file
    dm_byte,       // one byte of one record
    dm_count
};

struct Troaddocument {
    Tgenerated generated;
    std::vector<Troad> roads;
    int damage = dm_none, damagerecord = 0, damagebyte = 0, damagevalue = 0;
};

inline Troaddocument generateroads(Tchoices& choices, int seed)
{
    Troaddocument d{generatedocument(choices, seed), {}};
    const int count = 1 + choices.pick(4);
    for (int k = 0; k < count; ++k) {
        Troad road;
        road.kind = choices.pick(rd_count);
        road.file = choices.pick(8);
        road.target = choices.pick(8);
        road.place = choices.pick(4);
        road.at = choices.pick(16);
        road.restore = choices.pick(3) != 0;
        road.two = choices.pick(2) == 0;
        d.roads.push_back(road);
    }
    d.damage = choices.pick(dm_count);
    d.damagerecord = choices.pick(64);
    d.damagebyte = 19 + choices.pick(9);
    d.damagevalue = choices.pick(256);
    return d;
}

struct Troadcounts {
    long documents = 0;
    long roads = 0;          // roads taken
    long saves = 0;          // saves made, directly
    long written = 0;        // ...that wrote a snapshot
    long leftnamed = 0;      // ...of those, which said what records of other files they left
    long refused = 0;        // ...refused, with a message
    long silent = 0;         // refused without a message: a fault
    long mixed = 0;          // written holding registers or pages of two files: a fault
    long unread = 0;         // written as no SNA file: a fault
    long metasaves = 0, metadiffers = 0;   // through a meta file: not the document's save is a fault
    long damagedread = 0, damagedrefused = 0, damagedsaves = 0, damagedmixed = 0;  // the damaged meta file
    long restored = 0, notrestored = 0;    // a start cut and pasted back: in its file again, or not (a fault)
    long taken[rd_count] = {};             // roads taken, by kind

    void add(const Troadcounts& o)
    {
        documents += o.documents, roads += o.roads, saves += o.saves, written += o.written;
        leftnamed += o.leftnamed, refused += o.refused, silent += o.silent, mixed += o.mixed, unread += o.unread;
        metasaves += o.metasaves, metadiffers += o.metadiffers, damagedread += o.damagedread;
        damagedrefused += o.damagedrefused, damagedsaves += o.damagedsaves, damagedmixed += o.damagedmixed;
        restored += o.restored, notrestored += o.notrestored;
        for (int k = 0; k < rd_count; ++k)
            taken[k] += o.taken[k];
    }
    long faults() const { return silent + mixed + unread + metadiffers + damagedmixed + notrestored; }
};

// A document with a list view, as the file window's: the selection's
// operations need one.
struct Tviewed {
    TRecordingView view;
    TSpectrumFile document;
    Tviewed() { document.setlistview(&view); }
    ~Tviewed() { document.setlistview(nullptr); }
    Tviewed(const Tviewed&) = delete;
    Tviewed& operator=(const Tviewed&) = delete;
};

// The records of the document's told files, each file's in order, the
// files in the order they first begin.
inline std::vector<std::vector<int>> toldfiles(const TSpectrumFile& document)
{
    std::vector<std::vector<int>> files;
    std::vector<uint64_t> seen;
    const std::vector<uint64_t> of = recordfiles(document);
    for (int i = 0; i < document.getblockcount(); ++i)
        if (beginstoldfile(document, i) && std::find(seen.begin(), seen.end(), of[size_t(i)]) == seen.end()) {
            seen.push_back(of[size_t(i)]);
            files.push_back(filerecordsof(document, i));
        }
    return files;
}

// The records copied as Copy puts a selection on the clipboard, and their
// places, as the window carries them beside the block.
struct Tcopied {
    std::string block, places;
};

inline bool copyrecords(TSpectrumFile& document, const std::vector<int>& rows, Tcopied& copied)
{
    document.selection().clear();
    for (const int row : rows)
        document.selection().setselected(row, true);
    TSpectrumFile records;
    document.copyselection(records, true, false);
    copied.places = clipboardplaces(records);
    return encodeclipboardblock(records, copied.block) == 0;
}

// Pastes the records at the index (-1: the end), their places taken back
// where they were copied in this run.
inline bool pasterecords(TSpectrumFile& document, const Tcopied& copied, int index, bool restore)
{
    TSpectrumFile pasted;
    int metacode = 0;
    if (decodeclipboardblock(copied.block, document, pasted, metacode) != cb_ok)
        return false;
    if (restore)
        restoreclipboardplaces(copied.places, pasted);
    return document.insertblocks(pasted, index, true, true, true);
}

// A record inside the file (not its first), by the choice; -1 for none.
inline int inside(const std::vector<int>& file, int choice)
{
    return file.size() < 2 ? -1 : file[1 + size_t(choice) % (file.size() - 1)];
}

// Takes the road; false where the document offers nothing for it.
inline bool takeroad(TSpectrumFile& document, TSpectrumFile& apart, const Troad& road, Troadcounts& counts,
                     std::vector<std::string>* faults)
{
    const std::vector<std::vector<int>> files = toldfiles(document);
    if (files.empty())
        return false;
    const std::vector<int>& from = files[size_t(road.file) % files.size()];
    const std::vector<int>& to = files[size_t(road.target) % files.size()];
    Tcopied copied;
    switch (road.kind) {
    case rd_body: {
        std::vector<int> body;
        for (const int i : from)
            if (!describesreadfile(document.getblocktype(i)) && document.getblocktype(i) != commonfiletypeinfo)
                body.push_back(i);
        if (body.empty() || !copyrecords(document, body, copied))
            return false;
        switch (road.place) {
        case 0: return pasterecords(apart, copied, -1, road.restore);
        case 1: {
            int first = 0;
            return pasterecords(document, copied, first, road.restore);
        }
        case 2: {
            int at = inside(to, road.at);
            return at >= 0 && pasterecords(document, copied, at, road.restore);
        }
        default: return pasterecords(document, copied, -1, road.restore);
        }
    }
    case rd_cutstart: {
        const int start = from.front();
        if (!copyrecords(document, {start}, copied))
            return false;
        const std::vector<uint64_t> before = recordfiles(document);
        std::vector<uint64_t> origins;
        for (int i = 0; i < document.getblockcount(); ++i)
            origins.push_back(document.blocks().place(i).origin);
        document.selection().clear();
        document.selection().setselected(start, true);
        document.deleteselection(false, false);
        if (!pasterecords(document, copied, start < document.getblockcount() ? start : -1, true))
            return false;
        // Back where it stood, every record stands in its file as before.
        bool same = recordfiles(document) == before;
        for (int i = 0; i < document.getblockcount() && same; ++i)
            same = document.blocks().place(i).origin == origins[size_t(i)];
        ++(same ? counts.restored : counts.notrestored);
        if (!same && faults)
            faults->push_back("record " + std::to_string(start) + " cut and pasted back: records in other files");
        return true;
    }
    case rd_file: {
        const int at = inside(to, road.at);
        return at >= 0 && copyrecords(document, from, copied) && pasterecords(document, copied, at, road.restore);
    }
    default: {
        // A meta block of the file's records (and the next file's), put in
        // as the composer puts a block in, exploded where it stands.
        std::vector<int> rows = from;
        if (road.two && files.size() > 1) {
            const std::vector<int>& next = files[(size_t(road.file) + 1) % files.size()];
            rows.insert(rows.end(), next.begin(), next.end());
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        }
        document.selection().clear();
        for (const int row : rows)
            document.selection().setselected(row, true);
        TSpectrumFile records, block;
        document.copyselection(records, true, false);
        std::string bytes;
        if (metapacking().pack(records, bytes) != 0)
            return false;
        block.addblockparams(metablock, {std::string("files")}, bytes, int32_t(bytes.size()), -1, false);
        int at = inside(to, road.at);
        if (at < 0 || !document.insertblocks(block, at, true, true, false))
            return false;
        int count = 0;
        return document.explodeblock(at, count);
    }
    }
}

// Damages the places of the meta file's records as the document says.
inline std::string damaged(std::string meta, const Troaddocument& d)
{
    size_t at = 41;
    int record = 0;
    auto u32 = [&](size_t p) {
        return uint32_t(uint8_t(meta[p])) | uint32_t(uint8_t(meta[p + 1])) << 8 |
               uint32_t(uint8_t(meta[p + 2])) << 16 | uint32_t(uint8_t(meta[p + 3])) << 24;
    };
    while (at + 34 <= meta.size()) {
        const uint32_t data = u32(at + 2), params = u32(at + 10);
        const size_t extra = uint8_t(meta[at + 18]);
        switch (d.damage) {
        case dm_flags: meta[at + 19] = char(d.damagevalue); break;
        case dm_nostarts: meta[at + 19] = 0; break;
        case dm_nonumbers: meta.replace(at + 20, 4, 4, '\0'); break;
        case dm_noorigins: meta.replace(at + 24, 4, 4, '\0'); break;
        case dm_oneorigin: meta.replace(at + 24, 4, std::string("\x01\0\0\0", 4)); break;
        case dm_byte:
            if (record == d.damagerecord)
                meta[at + size_t(d.damagebyte)] = char(d.damagevalue);
            break;
        default: break;
        }
        at += 34 + params + (int32_t(data) > 0 ? data : 0) + extra;
        ++record;
    }
    return meta;
}

// Checks the saves of one document: directly, through a meta file and
// through its damaged meta file.
inline void checksaves(TSpectrumFile& document, const Troaddocument& d, const Tbanks& banks,
                       const std::vector<int>& seeds, Troadcounts& counts, std::vector<std::string>* faults,
                       size_t bound)
{
    auto fault = [&](const std::string& what) {
        if (faults)
            faults->push_back(what);
    };
    Tspans none;
    std::vector<std::optional<Tsaved>> direct(size_t(document.getblockcount()) + 1);
    for (const int focus : checkedfoci(document.getblockcount(), none, bound)) {
        const Tsaved saved = saveassna(document, focus);
        direct[size_t(focus + 1)] = saved;
        ++counts.saves;
        if (saved.code != 0) {
            ++counts.refused;
            if (saved.message.empty()) {
                ++counts.silent;
                fault("current " + std::to_string(focus) + ": refused without a message");
            }
            continue;
        }
        ++counts.written;
        counts.leftnamed += saved.note.find("and are left") != std::string::npos ||
                            saved.note.find("and is left") != std::string::npos;
        const Tsnacontent c = readsna(saved.bytes, banks, seeds);
        if (!c.read) {
            ++counts.unread;
            fault("current " + std::to_string(focus) + ": written as no SNA file");
        } else if (!c.onefile(true)) {
            ++counts.mixed;
            fault("current " + std::to_string(focus) + ": the registers and pages of more than one file");
        }
    }
    document.selection().setfocus(-1);
    const Tsaved meta = savedocument(document, "roads.vrm");
    if (meta.code != 0) {
        fault("the meta file would not save: " + meta.message);
        ++counts.metadiffers;
        return;
    }
    TSpectrumFile back;
    if (loaddocument(back, meta.bytes, "roads.vrm") == 0) {
        fault("the meta file would not read");
        ++counts.metadiffers;
        return;
    }
    const std::vector<int> origin = alignrecords(document, back, 3);
    if (origin.empty()) {
        fault("a record read back from the meta file is none of the document's");
        ++counts.metadiffers;
        return;
    }
    for (const int focus : checkedfoci(back.getblockcount(), none, bound)) {
        const int was = focus < 0 ? -1 : origin[size_t(focus)];
        if (!direct[size_t(was + 1)])
            direct[size_t(was + 1)] = saveassna(document, was);
        const Tsaved saved = saveassna(back, focus);
        const Tsaved& expected = *direct[size_t(was + 1)];
        ++counts.metasaves;
        // A message that names records numbers them as each document does.
        auto head = [](const std::string& message) { return message.substr(0, message.find('\r')); };
        if (saved.code != expected.code || head(saved.message) != head(expected.message) ||
            saved.bytes != expected.bytes) {
            ++counts.metadiffers;
            fault("through a meta file, current " + std::to_string(focus) + ": not the document's save (" +
                  saved.message + " / " + expected.message + ")");
        }
    }
    if (d.damage == dm_none)
        return;
    TSpectrumFile hurt;
    if (loaddocument(hurt, damaged(meta.bytes, d), "damaged.vrm") == 0) {
        ++counts.damagedrefused;
        return;
    }
    ++counts.damagedread;
    // Where the damage says records were read with no file, they are found
    // by their kinds, as an older meta file's are: a snapshot put together
    // by hand may take a tape's block for its memory.
    const bool strict = d.damage != dm_noorigins && !(d.damage == dm_byte && d.damagebyte >= 24);
    for (const int focus : checkedfoci(hurt.getblockcount(), none, bound)) {
        const Tsaved saved = saveassna(hurt, focus);
        ++counts.damagedsaves;
        if (saved.code != 0) {
            if (saved.message.empty()) {
                ++counts.silent;
                fault("damaged, current " + std::to_string(focus) + ": refused without a message");
            }
            continue;
        }
        const Tsnacontent c = readsna(saved.bytes, banks, seeds);
        if (!c.read || !c.onefile(strict)) {
            ++counts.damagedmixed;
            fault("damaged (" + std::to_string(d.damage) + "), current " + std::to_string(focus) +
                  ": not one file's snapshot");
        }
    }
}

// Makes the document, takes its roads and checks the document and the one
// the bodies were pasted into apart; false when a file would not read.
// bound: as checkedfoci (the fuzz target's, that an input runs in its time;
// 0: every record).
inline bool checkroads(const Troaddocument& d, Troadcounts& counts, std::vector<std::string>* faults = nullptr,
                       size_t bound = 0)
{
    Tviewed main, apart;
    Tspans read;
    if (!loadgenerated(d.generated, main.document, read, faults))
        return false;
    ++counts.documents;
    const size_t before = faults ? faults->size() : 0;
    for (const Troad& road : d.roads)
        if (takeroad(main.document, apart.document, road, counts, faults)) {
            ++counts.roads;
            ++counts.taken[road.kind];
        }
    // The seeds of the files, as their names give them ("sna48-9.sna").
    std::vector<int> seeds;
    for (const Tfile& file : d.generated.files) {
        const size_t dash = file.name.rfind('-'), dot = file.name.rfind('.');
        if (dash != std::string::npos && dot != std::string::npos && dot > dash + 1)
            seeds.push_back(std::stoi(file.name.substr(dash + 1, dot - dash - 1)));
    }
    const Tbanks banks(seeds);
    checksaves(main.document, d, banks, seeds, counts, faults, bound);
    if (apart.document.getblockcount() > 0)
        checksaves(apart.document, d, banks, seeds, counts, faults, bound);
    if (faults && faults->size() > before) {
        std::string names;
        for (const Tfile& file : d.generated.files)
            names += (names.empty() ? "" : " ") + file.name;
        for (size_t k = before; k < faults->size(); ++k)
            (*faults)[k] = names + ": " + (*faults)[k];
    }
    return true;
}

}  // namespace snapshotroads
