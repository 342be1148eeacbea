// Documents generated at random, each of several files read one after
// another into one document: snapshots of every kind and model, tapes of
// headerless blocks the sizes snapshots use (6,912, 16,384, 49,152 and
// 131,072 bytes, alone and in runs) with the flag FFh, 00h or 42h, tapes of
// BASIC and CODE files, screens, TR-DOS disks of CODE files and BASIC text,
// in random order and count. A snapshot file may be edited as a user
// would: its machine record, memory image, border or a RAM page deleted;
// any file may lose its file type record, a snapshot file one of its
// register records, or both; and half the documents have their memory
// sections split into their areas as the file window splits a file it
// opens. Each document is saved as SNA
// with every record current (and with none), then saved as a meta file,
// read back and saved as SNA again with every record current; and the same
// through a meta file without the file type records, as older meta files
// were written, which do not say where each file began. The rule every save
// keeps: it gives the SNA of the current record's snapshot file saved alone
// (the first snapshot's, where the record is of no snapshot file), naming
// the data records of every other file as not written, or it is refused; a
// refusal that cannot tell the snapshot's records from a neighbour's is
// right only where a record could change hands (ownercouldchange) and
// change what is written. Read one after another and through a meta file
// the files are told apart (a file type record deleted hands the file's
// start on to its next record), so there no refusal of that kind is
// needed; through an older meta file some are, and they are counted. For
// the tests, the save fuzz target and the snapshot document bench.
#pragma once

#include "snapshotcorpus.h"
#include "../disks/diskformattesting.h"

#include "model/savedispatch.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace snapshotdocuments {

using namespace snapshotfixtures;

// ---------------------------------------------------------------- choices

// Where a generator's choices come from: a random engine, or the bytes of a
// fuzz input (0 once they run out).
class Tchoices {
public:
    virtual ~Tchoices() = default;
    // One of 0..count-1.
    virtual int pick(int count) = 0;
};

class Trandomchoices final : public Tchoices {
public:
    explicit Trandomchoices(uint32_t seed) : engine_(seed) {}
    int pick(int count) override { return count <= 1 ? 0 : int(engine_() % uint32_t(count)); }

private:
    std::mt19937 engine_;
};

class Tbytechoices final : public Tchoices {
public:
    explicit Tbytechoices(std::string_view bytes) : bytes_(bytes) {}
    int pick(int count) override
    {
        if (count <= 1 || at_ >= bytes_.size())
            return 0;
        return int(uint8_t(bytes_[at_++]) % unsigned(count));
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// ---------------------------------------------------------------- files

struct Tfile {
    std::string name, bytes;
    bool snapshot = false;
};

// Bytes that tell their file and block apart from every other.
inline std::string filler(size_t size, int seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 11 + size_t(seed) * 37 + (i >> 9)) & 0xFF);
    return data;
}

// A TZX block 10h (standard speed) or 11h (turbo speed, whose length field
// holds 24 bits) of a block with the flag.
inline std::string tzxdata(std::string_view data, bool turbo, uint8_t flag = 0xFF)
{
    uint8_t parity = flag;
    for (char c : data)
        parity ^= uint8_t(c);
    const std::string body = char(flag) + std::string(data) + char(parity);
    if (!turbo)
        return char(0x10) + le16(1000) + le16(uint32_t(body.size())) + body;
    const uint32_t length = uint32_t(body.size());
    return char(0x11) + le16(2168) + le16(667) + le16(735) + le16(855) + le16(1710) + le16(3223) + char(8) +
           le16(1000) + le16(length & 0xFFFF) + char(length >> 16) + body;
}

// The sizes of headerless blocks a tape of them takes its blocks from; a
// TAP block's length field holds no more than 65,535.
inline constexpr int32_t headerlesssizes[] = {6912, 16384, 49152, 131072};
// The flags of a tape's blocks: data, header and another's.
inline constexpr uint8_t tapeflags[] = {0xFF, 0x00, 0x42};

enum Tgeneratedkind {
    gk_snapshot,
    gk_headerlesstap,
    gk_headerlesstzx,
    gk_tapefiles,  // a BASIC program and a CODE file, with headers
    gk_screen,
    gk_disk,
    gk_basictext,
    gk_count
};

// One file of the kind; seed tells it apart from the other files.
inline Tfile generatefile(Tchoices& choices, int kind, int seed)
{
    const std::string number = std::to_string(seed);
    switch (kind) {
    case gk_snapshot: {
        const int snapshot = choices.pick(allsnapshotkinds);
        return {std::string(snapshotkindname(snapshot)) + "-" + number + snapshotkindextension(snapshot),
                seededsnapshot(snapshot, seed), true};
    }
    case gk_headerlesstap:
    case gk_headerlesstzx: {
        const bool tzx = kind == gk_headerlesstzx;
        std::string tape = tzx ? std::string("ZXTape!\x1A\x01\x14", 10) : std::string();
        const int blocks = 1 + choices.pick(3);
        // A run of one size, or sizes picked one by one.
        const bool run = choices.pick(2) == 0;
        int32_t size = headerlesssizes[choices.pick(tzx ? 4 : 3)];
        for (int b = 0; b < blocks; ++b) {
            if (!run && b > 0)
                size = headerlesssizes[choices.pick(tzx ? 4 : 3)];
            const std::string data = filler(size_t(size), seed * 8 + b);
            tape += tzx ? tzxdata(data, size > 65533 || choices.pick(4) == 0) : tapblock(0xFF, data);
        }
        return {"blocks-" + number + (tzx ? ".tzx" : ".tap"), tape, false};
    }
    case gk_tapefiles: {
        const std::string program("\x00\x0A\x05\x00\xEF\x22\x22\xAF\x0D", 9);  // 10 LOAD ""CODE
        const int32_t sizes[] = {6912, 49152, 300};
        const std::string code = filler(size_t(sizes[choices.pick(3)]), seed);
        return {"files-" + number + ".tap",
                tapheader(0, "loader", uint16_t(program.size()), 10, uint16_t(program.size())) +
                    tapblock(0xFF, program) + tapcode("code", 16384, code),
                false};
    }
    case gk_screen: return {"screen-" + number + ".scr", filler(6912, seed), false};
    case gk_disk: {
        std::vector<Tsclcode> files = {{"all", 16384, filler(49152, seed)}};
        if (choices.pick(2) == 0)
            files.insert(files.begin(), {"screen", 16384, filler(6912, seed + 1)});
        return {"disk-" + number + ".scl", sclcodefile(files), false};
    }
    default:
        return {"basic-" + number + ".bas", "10 PRINT \"file " + number + "\"\n20 GO TO 10\n", false};
    }
}

// A tape of headerless blocks as generatefile makes it, with every block's
// flag (and parity) changed to the flag.
inline std::string reflagged(std::string tape, bool tzx, uint8_t flag)
{
    auto change = [&](size_t flagat, size_t length) {
        if (length < 2 || flagat + length > tape.size())
            return;
        const uint8_t old = uint8_t(tape[flagat]);
        tape[flagat] = char(flag);
        tape[flagat + length - 1] = char(uint8_t(tape[flagat + length - 1]) ^ old ^ flag);
    };
    auto at = [&](size_t i) { return size_t(uint8_t(tape[i])); };
    size_t i = tzx ? 10 : 0;
    while (i + 2 < tape.size()) {
        if (!tzx) {
            const size_t length = at(i) | at(i + 1) << 8;
            change(i + 2, length);
            i += 2 + length;
        } else if (tape[i] == 0x10 && i + 5 <= tape.size()) {
            const size_t length = at(i + 3) | at(i + 4) << 8;
            change(i + 5, length);
            i += 5 + length;
        } else if (tape[i] == 0x11 && i + 19 <= tape.size()) {
            const size_t length = at(i + 16) | at(i + 17) << 8 | at(i + 18) << 16;
            change(i + 19, length);
            i += 19 + length;
        } else {
            break;
        }
    }
    return tape;
}

// What is done to a snapshot file's records once it is read, as a user
// editing the document might: none, its machine record deleted, its memory
// image deleted, its border deleted, its first RAM page deleted. (A record
// added makes one the file holds twice, which no order of records tells
// from the next file's.)
enum Tedit { ed_none, ed_nomachine, ed_nomemory, ed_noborder, ed_nopage, ed_count };

// What is done besides to any file's records: its file type record
// deleted (which leaves the document without the mark of where the file
// began), one of its register records deleted, or both.
enum Trecordedit { fe_none = 0, fe_filetype = 1, fe_registers = 2, fe_both = fe_filetype | fe_registers };

// The register records of a set, one of which fe_registers deletes.
inline constexpr int registerrecordtypes[] = {reg1info, reg2info, reg3info, pcinfo, iminfo, iff1info, iff2info};

struct Tgenerated {
    std::vector<Tfile> files;
    std::vector<int> edits;  // per file
    // Each file's memory sections split into their areas as the file window
    // opens a file (and the meta file read back the same).
    bool explode = false;
    std::vector<int> recordedits;    // per file (none where it is short)
    std::vector<int> registertypes;  // per file: the register record fe_registers deletes

    int recordedit(size_t f) const { return f < recordedits.size() ? recordedits[f] : int(fe_none); }
};

// Does the edit to the records first..last of the document; the last
// record after it.
inline int editrecords(TSpectrumFile& document, int first, int last, int edit)
{
    auto remove = [&](int type, bool address) {
        for (int i = first; i <= last; ++i)
            if (document.getblocktype(i) == type && (!address || document.getblockaddress(i, false) >= 0)) {
                // The sections of a split image go with it.
                int group = 1;
                while (i + group <= last && document.getblocknumber(i + group) == document.getblocknumber(i))
                    ++group;
                for (int k = 0; k < group; ++k)
                    document.deleteblock(i);
                last -= group;
                return;
            }
    };
    switch (edit) {
    case ed_nomachine: remove(hardwaretype, false); return last;
    case ed_nomemory:
        for (int type = screensblock; type <= standardblock; ++type)
            remove(type, true);
        return last;
    case ed_noborder: remove(borderinfo, false); return last;
    case ed_nopage:
        for (int i = first; i <= last; ++i) {
            const int type = document.getblocktype(i);
            if ((type >= rampage0block && type <= rampage7block) || (type >= rampage8block && type <= rampage63block)) {
                remove(type, false);
                break;
            }
        }
        return last;
    default: return last;
    }
}

// Does the record edit to the records first..last of the document (its file
// type record, its register record of the type deleted); the last record
// after it.
inline int editfilerecords(TSpectrumFile& document, int first, int last, int edit, int registertype = reg1info)
{
    auto remove = [&](int type) {
        for (int i = first; i <= last; ++i)
            if (document.getblocktype(i) == type) {
                document.deleteblock(i);
                --last;
                return;
            }
    };
    if ((edit & fe_filetype) != 0)
        remove(commonfiletypeinfo);
    if ((edit & fe_registers) != 0)
        remove(registertype);
    return last;
}

// In half the documents (choices of their own, after all others), any file
// in three loses its file type record, a snapshot file one of its register
// records, or both. A choice of 0 edits nothing, so that the bytes of a fuzz
// input made before, which run out before these choices, make the document
// they made.
inline void addrecordedits(Tchoices& choices, Tgenerated& generated)
{
    if (choices.pick(2) == 0)
        return;
    for (const Tfile& file : generated.files) {
        const bool edited = choices.pick(3) == 2;
        generated.recordedits.push_back(!edited       ? int(fe_none)
                                        : file.snapshot ? 1 + choices.pick(3)
                                                        : int(fe_filetype));
        generated.registertypes.push_back(registerrecordtypes[choices.pick(int(std::size(registerrecordtypes)))]);
    }
}

// A document of one to five files, one or more of them snapshots; seed
// numbers its files.
inline Tgenerated generatedocument(Tchoices& choices, int seed)
{
    const int count = 1 + choices.pick(5);
    std::vector<Tfile> files;
    std::vector<int> edits;
    bool snapshot = false;
    for (int f = 0; f < count; ++f) {
        // Snapshots are half the files.
        const int kind = choices.pick(2) == 0 ? int(gk_snapshot) : 1 + choices.pick(gk_count - 1);
        files.push_back(generatefile(choices, kind, seed * 8 + f + 1));
        snapshot = snapshot || files.back().snapshot;
    }
    if (!snapshot)
        files[size_t(choices.pick(count))] = generatefile(choices, gk_snapshot, seed * 8);
    // One snapshot file in six has its machine or memory deleted.
    for (const Tfile& file : files)
        edits.push_back(file.snapshot && choices.pick(6) == 0 ? 1 + choices.pick(2) : int(ed_none));
    const bool explode = choices.pick(2) == 0;
    // Then (choices of their own, after those above, so that the choices of
    // a document made before give it still): the flag of a tape's blocks,
    // and one snapshot file in five more edited in any way.
    for (size_t f = 0; f < files.size(); ++f) {
        Tfile& file = files[f];
        const bool tzx = file.name.ends_with(".tzx");
        if (file.name.starts_with("blocks-"))
            file.bytes = reflagged(file.bytes, tzx, tapeflags[choices.pick(3)]);
        if (file.snapshot && edits[f] == ed_none && choices.pick(5) == 4)
            edits[f] = 1 + choices.pick(ed_count - 1);
    }
    Tgenerated generated{files, edits, explode, {}, {}};
    addrecordedits(choices, generated);
    return generated;
}

// ---------------------------------------------------------------- the check

struct Tcounts {
    long documents = 0;
    long saves = 0;
    long right = 0;         // the current record's snapshot, as its file alone gives it
    long refusedalone = 0;  // refused as its file alone is (a format SNA cannot hold)
    long undetermined = 0;  // refused: which records make up the snapshot cannot be told
    long untold = 0;        // ...of those, where the document does not tell where each file began
    long couldchange = 0;   // ...of those, where a record could change hands and what is written
    long unneeded = 0;      // ...of those, where no record could
    long needless = 0;      // ...of these, where the document tells where each file began: a fault
    long wrong = 0;         // another file's snapshot, a mix, or refused for what its file alone is not
    long untrue = 0;        // ...of those, refused
    long mixed = 0;         // ...of those, written as no file's snapshot: one's registers with another's memory
    long misnamed = 0;      // right, but the records named as not written are not the other files' data
    long refusals() const { return refusedalone + undetermined; }
    void add(const Tcounts& other)
    {
        documents += other.documents, saves += other.saves, right += other.right;
        refusedalone += other.refusedalone, undetermined += other.undetermined, untold += other.untold;
        couldchange += other.couldchange, unneeded += other.unneeded, needless += other.needless;
        wrong += other.wrong;
        untrue += other.untrue, mixed += other.mixed, misnamed += other.misnamed;
    }
};

inline Tsaved saveassna(TSpectrumFile& file, int focus)
{
    file.selection().setfocus(focus);
    return savedocument(file, "document.sna");
}

inline bool samesave(const Tsaved& a, const Tsaved& b)
{
    return (a.code == 0) == (b.code == 0) && (a.code != 0 || a.bytes == b.bytes);
}

// A document with the files its records came from: span[f] holds the
// first and last record of file f (last < first for none).
struct Tspans {
    std::vector<std::pair<int, int>> span;
    int fileof(int record) const
    {
        for (size_t f = 0; f < span.size(); ++f)
            if (record >= span[f].first && record <= span[f].second)
                return int(f);
        return -1;
    }
};

inline Tsaved savespan(const TSpectrumFile& file, int first, int last)
{
    TSpectrumFile records;
    records.appendblocks(file, first, last);
    return saveassna(records, -1);
}

// Whether a record could change hands where the records cannot tell: from
// the file that holds it (giver) to a snapshot file next to it (receiver).
// Never one of a register set, nor a file's type, information or version
// record. A memory section goes to a snapshot that holds none (data blocks
// of a tape or disk included, one after another: they could be the memory
// of a snapshot without one); another record of a snapshot goes, but one of
// the kinds a snapshot
// holds once (machine, border, port value, TR-DOS switch, bank record; not
// a RAM page, which a 128K SNA file holds twice when bank 2 or 5 is paged)
// only when the receiver holds none of its type or the giver holds another
// (then it is no more the one's than the other's).
inline bool movable(const TSpectrumFile& file, int index, bool fromsnapshot, std::pair<int, int> giver,
                    std::pair<int, int> receiver, std::pair<int, int> receiverown)
{
    const int type = file.getblocktype(index);
    if ((type >= reg1info && type <= iff2info) || type == commonfiletypeinfo || type == commonfileinfo ||
        type == commonversioninfo)
        return false;
    auto holds = [&](std::pair<int, int> span, auto&& of) {
        for (int i = span.first; i <= span.second; ++i)
            if (i != index && of(i))
                return true;
        return false;
    };
    // An SLT file's loading screen goes with its border record, not as memory.
    auto memory = [&](int i) {
        const int t = file.getblocktype(i);
        return t >= screensblock && t <= standardblock &&
               !(i + 1 < file.getblockcount() && file.getblocktype(i + 1) == sltborderblock &&
                 file.getblocknumber(i + 1) == file.getblocknumber(i));
    };
    if (memory(index))
        return !holds(fromsnapshot ? receiver : receiverown, memory);
    if (!fromsnapshot)
        return false;
    const bool once = type == hardwaretype || type == borderinfo || type == out7ffdinfo || type == snaswitch ||
                      type == commonrambankinfo;
    auto sametype = [&](int i) { return file.getblocktype(i) == type; };
    return !once || !holds(receiver, sametype) || holds(giver, sametype);
}

// Whether the save with the record current could give another file had
// records changed hands where the records cannot tell: a snapshot file
// taking the records next to it, one after another from either side, as
// long as each could be its (over the end of a file next to it, the next
// file's).
inline bool ownercouldchange(const TSpectrumFile& file, const std::vector<Tfile>& files, const Tspans& spans,
                             int focus, const Tsaved& expected)
{
    int firstsnapshot = -1;
    for (size_t f = 0; f < files.size() && firstsnapshot < 0; ++f)
        if (files[f].snapshot)
            firstsnapshot = int(f);
    // The save with the record current had the files these spans.
    auto saved = [&](const Tspans& moved) {
        const int owner = focus < 0 ? -1 : moved.fileof(focus);
        const int e = owner >= 0 && files[size_t(owner)].snapshot ? owner : firstsnapshot;
        return savespan(file, moved.span[size_t(e)].first, moved.span[size_t(e)].second);
    };
    for (size_t receiver = 0; receiver < files.size(); ++receiver) {
        if (!files[receiver].snapshot)
            continue;
        for (const bool before : {true, false}) {
            Tspans moved = spans;
            for (;;) {
                auto& [rfirst, rlast] = moved.span[receiver];
                const int record = before ? rfirst - 1 : rlast + 1;
                const int giver = record >= 0 && record < file.getblockcount() ? moved.fileof(record) : -1;
                if (giver < 0 || !movable(file, record, files[size_t(giver)].snapshot, moved.span[size_t(giver)],
                                          moved.span[receiver], spans.span[receiver]))
                    break;
                auto& [gfirst, glast] = moved.span[size_t(giver)];
                if (before)
                    --glast, --rfirst;
                else
                    ++gfirst, ++rlast;
                if (!samesave(saved(moved), expected))
                    return true;
            }
        }
    }
    return false;
}

// The records made current one after another for a check's saves (-1:
// none). Every record, or, where bound (0: none) is smaller than their
// count, none, the first and last record of each file and those beside
// them (where a save could take the wrong file), and records spread evenly
// over the rest up to the bound: each save costs as much as the document
// holds, so that a large document is checked in a time of its own size.
inline std::vector<int> checkedfoci(int count, const Tspans& spans, size_t bound)
{
    std::vector<int> foci;
    if (bound == 0 || size_t(count) < bound) {
        for (int focus = -1; focus < count; ++focus)
            foci.push_back(focus);
        return foci;
    }
    std::set<int> chosen{-1};
    for (const auto& [first, last] : spans.span)
        for (const int i : {first - 1, first, first + 1, last - 1, last, last + 1})
            if (i >= 0 && i < count)
                chosen.insert(i);
    for (size_t k = 0; chosen.size() < bound && k < bound; ++k)
        chosen.insert(int(k * size_t(count) / bound));
    return {chosen.begin(), chosen.end()};
}

// Each record of back stands for the next record of the document that
// holds the same type, values and data; -1 where none does (the meta
// file's own records). Empty when a record of back stands for none.
inline std::vector<int> alignrecords(const TSpectrumFile& document, const TSpectrumFile& back, int from)
{
    auto same = [&](int d, int b) {
        std::string dp, bp;
        document.getparams(d, dp);
        back.getparams(b, bp);
        return document.getblocktype(d) == back.getblocktype(b) && dp == bp &&
               document.getblocklength(d) == back.getblocklength(b) &&
               document.getblockdatastring(d) == back.getblockdatastring(b);
    };
    std::vector<int> origin(size_t(back.getblockcount()), -1);
    int d = 0;
    for (int b = from; b < back.getblockcount(); ++b) {
        while (d < document.getblockcount() && !same(d, b))
            ++d;
        if (d >= document.getblockcount())
            return {};
        origin[size_t(b)] = d++;
    }
    return origin;
}

// The files of a document read back whose records stand for the
// document's (origin, as alignrecords gives it): each file from the first
// to the last record that stands for one of its records.
inline Tspans alignedspans(const Tspans& spans, const std::vector<int>& origin)
{
    Tspans aligned;
    aligned.span.assign(spans.span.size(), {0, -1});
    for (size_t b = 0; b < origin.size(); ++b) {
        const int f = origin[b] < 0 ? -1 : spans.fileof(origin[b]);
        if (f < 0)
            continue;
        auto& [first, last] = aligned.span[size_t(f)];
        if (first > last)
            first = int(b);
        last = int(b);
    }
    return aligned;
}

struct Tchecker {
    std::vector<Tfile> files;
    std::vector<Tsaved> alone;  // each snapshot file's SNA saved alone
    int firstsnapshot = -1;
    bool explode = false;
    std::vector<int> edits;
    std::vector<std::string>* faults = nullptr;
    std::vector<int> recordedits;  // per file, where the document has them

    void fault(const std::string& what, int focus, const Tsaved& saved)
    {
        if (!faults)
            return;
        std::string names = explode ? "(split)" : "";
        for (size_t f = 0; f < files.size(); ++f) {
            names += (names.empty() ? "" : " ") + files[f].name;
            if (f < edits.size() && edits[f] != 0)
                names += "(edit " + std::to_string(edits[f]) + ")";
            if (f < recordedits.size() && recordedits[f] != 0)
                names += "(record edit " + std::to_string(recordedits[f]) + ")";
        }
        faults->push_back(names + ": " + what + ", current " + std::to_string(focus) + ": " + saved.message);
    }

    // Counts the save with the record current (-1 none). A save that gives
    // the snapshot names the data records of the other files as not
    // written: just those where the document tells its files apart
    // (bounded), at least those where it does not (the records it cannot
    // tell are named too, as they would change nothing).
    void check(TSpectrumFile& document, const Tspans& spans, int focus, int fileofrecord, Tcounts& counts,
               const char* way, bool bounded = true)
    {
        const Tsaved saved = saveassna(document, focus);
        ++counts.saves;
        const int e = fileofrecord >= 0 && files[size_t(fileofrecord)].snapshot ? fileofrecord : firstsnapshot;
        const Tsaved& own = alone[size_t(e)];
        if (samesave(saved, own)) {
            ++(saved.code == 0 ? counts.right : counts.refusedalone);
            if (saved.code != 0 && saved.message.empty())
                fault(std::string(way) + ": refused without a message", focus, saved);
            if (saved.code == 0 && !namedright(document, spans.span[size_t(e)], saved.skippedrecords, bounded)) {
                ++counts.misnamed;
                fault(std::string(way) + ": the records named as not written are not the other files' data", focus,
                      saved);
            }
            return;
        }
        if (saved.code != 0 && saved.message == undeterminedsnapshottext) {
            ++counts.undetermined;
            counts.untold += !bounded;
            if (ownercouldchange(document, files, spans, focus, own)) {
                ++counts.couldchange;
            } else {
                // Needless where the document tells its files apart; where
                // it does not, counted.
                ++counts.unneeded;
                if (bounded) {
                    ++counts.needless;
                    fault(std::string(way) + ": refused where no record could change what is written", focus, saved);
                }
            }
            return;
        }
        ++counts.wrong;
        counts.untrue += saved.code != 0;
        counts.mixed += saved.code == 0 && std::none_of(alone.begin(), alone.end(), [&](const Tsaved& other) {
                            return other.code == 0 && other.bytes == saved.bytes;
                        });
        fault(std::string(way) + ": not the SNA of " + files[size_t(e)].name, focus, saved);
    }

    // The data records outside the snapshot's span (own) are named, and
    // where bounded nothing else is.
    static bool namedright(const TSpectrumFile& document, std::pair<int, int> own, const std::vector<int>& named,
                           bool bounded)
    {
        std::vector<int> others;
        for (int i = 0; i < document.getblockcount(); ++i)
            if ((i < own.first || i > own.second) && isdatarecord(document, i))
                others.push_back(i);
        // A save of the whole document as one snapshot names nothing.
        if (named.empty() && others.empty())
            return true;
        if (bounded)
            return named == others;
        return std::includes(named.begin(), named.end(), others.begin(), others.end());
    }
};

// The document as a meta file written before it kept the file type
// records, read back: a document that does not say where its files began.
inline Tsaved oldermetafile(const TSpectrumFile& document)
{
    // They kept a DSK image's, which names the image's kind.
    auto left = [&](int i) {
        std::string kind;
        int k;
        return document.getblocktype(i) == commonfiletypeinfo &&
               !(document.getparams(i, kind) && getdskkind(kind, k));
    };
    TSpectrumFile without;
    for (int i = 0; i < document.getblockcount();) {
        int end = i;
        while (end < document.getblockcount() && !left(end))
            ++end;
        if (end > i)
            without.appendblocks(document, i, end - 1);
        i = end + 1;
    }
    // Nor did they say where a file began or which records were read with
    // it: version 1.05, the records' places left out.
    for (int i = 0; i < without.getblockcount(); ++i)
        without.blocks().setplace(i, Tfileplace{});
    Tsaved saved = savedocument(without, "document.vrm");
    if (saved.code == 0 && saved.bytes.size() >= 25)
        saved.bytes.replace(21, 4, std::string("\x69\0\0\0", 4));
    return saved;
}

// Reads the generated files one after another into the document, each
// edited as generated; spans gets each file's records. False when a file
// would not read.
inline bool loadgenerated(const Tgenerated& generated, TSpectrumFile& document, Tspans& spans,
                          std::vector<std::string>* faults = nullptr)
{
    const std::vector<Tfile>& files = generated.files;
    for (size_t f = 0; f < files.size(); ++f) {
        const int start = document.getblockcount();
        if (loaddocument(document, files[f].bytes, files[f].name) == 0) {
            if (faults)
                faults->push_back(files[f].name + ": not read");
            return false;
        }
        if (generated.explode)
            document.explodeall(true, nullptr);
        int last = f < generated.edits.size()
                       ? editrecords(document, start, document.getblockcount() - 1, generated.edits[f])
                       : document.getblockcount() - 1;
        if (generated.recordedit(f) != fe_none)
            last = editfilerecords(document, start, last, generated.recordedit(f), generated.registertypes[f]);
        spans.span.emplace_back(start, last);
    }
    return true;
}

// Checks one document one after another and through a meta file (and,
// given counts for it, through an older meta file); false when a file
// would not read. bound: as checkedfoci (the fuzz target's, that an input
// runs in its time; 0: every record).
inline bool checkdocument(const Tgenerated& generated, Tcounts& before, Tcounts& after,
                          std::vector<std::string>* faults = nullptr, Tcounts* older = nullptr, size_t bound = 0)
{
    const std::vector<Tfile>& files = generated.files;
    Tchecker checker{files, {}, -1, generated.explode, generated.edits, faults, generated.recordedits};
    // The document tells where each file began, and so does a meta file of
    // today (a file type record deleted hands the file's start on).
    constexpr bool told = true;
    checker.alone.resize(files.size());
    TSpectrumFile document;
    Tspans spans;
    if (!loadgenerated(generated, document, spans, faults))
        return false;
    for (size_t f = 0; f < files.size(); ++f) {
        if (!files[f].snapshot)
            continue;
        if (checker.firstsnapshot < 0)
            checker.firstsnapshot = int(f);
        // Its records alone (a file read alone gives the same, but edited).
        checker.alone[f] = savespan(document, spans.span[f].first, spans.span[f].second);
    }
    if (checker.firstsnapshot < 0)
        return false;
    ++before.documents;
    for (const int focus : checkedfoci(document.getblockcount(), spans, bound))
        checker.check(document, spans, focus, focus < 0 ? -1 : spans.fileof(focus), before, "one after another",
                      told);

    // The meta file read back: each record stands for the document's it
    // came from; the meta file's own type, information and version records
    // come first.
    auto throughmeta = [&](const Tsaved& metasave, Tcounts& counts, const char* way, bool bounded) {
        TSpectrumFile back;
        if (metasave.code != 0 || loaddocument(back, metasave.bytes, "document.vrm") == 0) {
            if (faults)
                faults->push_back(std::string(way) + ": the meta file would not save or read");
            return false;
        }
        if (generated.explode)
            back.explodeall(true, nullptr);
        const std::vector<int> origin = alignrecords(document, back, 3);
        if (origin.empty()) {
            if (faults)
                faults->push_back(std::string(way) + ": a record read back is none of the document's");
            return false;
        }
        const Tspans backspans = alignedspans(spans, origin);
        ++counts.documents;
        for (const int focus : checkedfoci(back.getblockcount(), backspans, bound))
            checker.check(back, backspans, focus, focus < 0 ? -1 : backspans.fileof(focus), counts, way, bounded);
        return true;
    };
    if (!throughmeta(savedocument(document, "document.vrm"), after, "through a meta file", told))
        return false;
    if (older && !throughmeta(oldermetafile(document), *older, "through an older meta file", false))
        return false;
    return true;
}

}  // namespace snapshotdocuments
