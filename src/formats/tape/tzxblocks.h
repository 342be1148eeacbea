// The readers and writers of the single TZX block IDs, shared by the files of
// the TZX module only: the container (tzxfile.cpp) holds the tables that pick
// them, the block files hold one reader and one writer per block kind, side by
// side, in the order of the format's block table.
#pragma once

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/tape/tzxfile.h"
#include "model/blocktypes.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A jump, call or selection read: the record that names a block, and the
// block of the file it names (counted from the file's first block).
struct Ttzxreadtarget {
    int record;
    int64_t block;
};
class Ttargets;

// The state of reading one TZX file: the document, the cursor over the file's
// bytes (behind the ID byte while a block reader runs), the file's revision
// (major * 100 + minor) and the optional archive-information list.
struct Ttzxreader {
    TSpectrumFile& file;
    TByteReader& in;
    int version = tzxversion113;
    std::vector<std::string>* infolist = nullptr;
    // The IDs read that the file's revision does not hold, each once.
    std::string* outofrevision = nullptr;
    // The blocks that play nothing and are left out (generalized data of no
    // symbols and no pause).
    int* emptyblocks = nullptr;
    // The document being loaded, when file is a group's collection apart
    // from it (whose records count with the load's).
    TSpectrumFile* loading = nullptr;
    // The targets read, each first a distance out of the tape and once every
    // block is read led to the record of the block it names, where the file
    // has that block (a block may make several numbered records, or none);
    // null: every target stays the distance it was read with (a group's
    // collection, whose blocks are not the file's). block: the index of the
    // block being read.
    std::vector<Ttzxreadtarget>* targets = nullptr;
    int64_t block = 0;

    bool is120() const { return version >= tzxversion120; }
    // The document whose load counts what the blocks unpack.
    TSpectrumFile& load() const { return loading ? *loading : file; }
    // The load's record limit or the user's break has come: a block of many
    // records stops at the next one (see TSpectrumFile::loadhalted).
    bool halted() const;
};
using Ttzxblockreader = Ttzxresult (*)(Ttzxreader& reader);

// Which revisions may hold a block kind, as the writer sees it.
enum Ttzxkind : uint8_t {
    tk_both,   // every revision
    tk_old,    // only below 1.20: a 1.20 reader refuses the ID (16h, 17h, 34h, 40h)
    tk_old35,  // a 35h kind that a 1.20 file reads back as plain custom information
    tk_120,    // only from 1.20 on (18h, 19h, 2Bh)
};

struct Ttzxlayout;

// The state of writing one block list: the bytes written so far, the rules
// of the revision written, the flags of the run, and while a meta block is
// expanded the index of that meta record in the list the caller gave. The
// layout, when there is one, notes where each block number's blocks went
// and which fields name a block by its distance (scope: the block list whose
// numbers this writer's records name, the caller's or a meta block's).
struct Ttzxwriter {
    const TSpectrumFile& file;
    TMemoryStream& out;
    Ttzxwriteversion rules;
    Ttzxwriteflags& flags;
    int outerindex = -1;
    int depth = 0;
    Ttzxlayout* layout = nullptr;
    int scope = 0;
    // What the records of the list that name a block lead to (file.targets()).
    const Ttargets* targets = nullptr;

    // Reports a record that was not stored as it is.
    void skip(int index);
    // Names the record a failing code refuses, with the value the user
    // changes (the first named in a run stays); gives the code back.
    Ttzxresult refuse(Ttzxresult code, int index, std::string value);
    // Whether a block of that kind is written under these rules; reports the
    // record when it is not, and raises the flags its kind sets when it is.
    bool allows(Ttzxkind kind, int index);
};
using Ttzxblockwriter = Ttzxresult (*)(Ttzxwriter& writer, uint8_t id, int first, int count);

// ---------------------------------------------------------------- the tables

// Which revisions hold a block ID. The reader reads every ID it knows
// whatever revision a file gives (the revision tells what its writer knew,
// not which blocks follow) and notes the IDs outside it.
enum Ttzxreadin : uint8_t { ri_both, ri_old, ri_120 };
struct Ttzxreadrow {
    uint8_t id;
    Ttzxreadin readin;
    Ttzxblockreader reader;
};
// The block IDs the reader knows, in the order of the format's block table.
extern const std::span<const Ttzxreadrow> tzxreadtable;

// How the writing walk writes a record of a block type.
struct Ttzxwriterow {
    uint16_t firsttype, lasttype;
    uint8_t id;              // 0: not written as a block of its own
    Ttzxkind kind;
    Ttzxblockwriter writer;  // null with id 0: passed over in silence
    bool group;              // as the first record of a group, takes the whole group
    bool grouponly;          // written only as a group
};
extern const std::span<const Ttzxwriterow> tzxwritetable;

// ---------------------------------------------------------------- block distances

// Jumps, calls and selections name their target as a distance in the blocks
// of the file, and the blocks of the file are not the records of the list:
// a record may be left out (no TZX block holds it), write nothing (file
// information) or several blocks (a long pause). The walk notes the bytes
// each block number wrote and where each distance field lies; once the whole
// file is written, the fields are set to the distance between the blocks
// that were written, and a field whose target was left out takes its block
// out of the file and is reported as not written itself.
struct Ttzxnumberspan {
    size_t start = 0, end = 0;  // the bytes the number's records wrote
    bool skipped = false;       // one of its records was not written
};
struct Ttzxscope {
    std::map<int, Ttzxnumberspan> numbers;
    size_t end = 0;
    int parent = -1;        // the scope of the meta record expanded here
    int parentnumber = 0;   // and that record's number there
};
struct Ttzxtargetfield {
    int scope;
    int ownnumber;          // the number of the record that holds it
    size_t block;           // where that record's block begins
    size_t field;           // where the 16-bit distance lies
    bool outside;           // out of the tape: target is the distance as read
    int64_t target;         // else the number of the record it leads to
    int firstrecord, lastrecord;  // reported when its block is left out
};
struct Ttzxlayout {
    std::vector<Ttzxscope> scopes;
    std::vector<Ttzxtargetfield> fields;
    int64_t skips = 0;      // records reported as not written so far
};
// The target number a distance read gives the record added next: its own
// block's number (base) plus the distance.
int64_t readtzxtarget(int64_t base, int distance);
// The record just added names a block at the distance read: it leads out of
// the tape by that distance until the file's blocks are counted (noted when
// the reader collects targets).
void notetzxreadtarget(Ttzxreader& r, int distance);
// Leads each target noted to the block it names: to the record of the last
// record that block made (the record its block is written back from), for a
// block that made none to that of the block after it. A target before the
// first block, or after the last one that made a record, stays the distance
// out of the tape it was read with. blocklast: the index of the last record
// each block read made, -1 where it made none.
void placetzxreadtargets(TSpectrumFile& file, const std::vector<int>& blocklast,
                         const std::vector<Ttzxreadtarget>& targets);
// Notes a distance field of the block that begins at block: the field at
// field holds what the record at index leads to; records first..last of the
// writer's list hold it. A target that is no longer there refuses the
// record (tzx_losttarget).
Ttzxresult notetzxtarget(Ttzxwriter& w, size_t block, size_t field, int index, int first, int last);
// Where the blocks begin in bytes that hold whole TZX blocks (behind the
// header); false when a block is unknown or runs past the end.
bool tzxblockstarts(std::string_view blocks, std::vector<size_t>& starts);

// ---------------------------------------------------------------- shared helpers

// Field n (from 1) of a record's template values, and the same as a number
// (the default for a text that is no number).
std::string tzxparam(std::string_view params, int n);
int64_t tzxparamnumber(std::string_view params, int n, int64_t defaultvalue);
// The tape core's result as the module's code.
Ttzxresult tzxcodefromtap(int tapcode);
// Reads a fixed-size part: the code for a part that runs past the end.
Ttzxresult tzxneed(const TByteReader& in, size_t count);
// Appends a 16-bit field: the low 16 bits of the value.
void puttzx16(std::string& out, int64_t value);
// Writes a block: the ID byte and its body.
Ttzxresult writetzxbody(Ttzxwriter& w, uint8_t id, const std::string& body);
// A pause field holds at most 65535 ms. A block's pause of that many ms at
// most; the pause blocks (20h) that play a pause (none for 0 ms or less, a
// pause of 0 ms being a stop); what a block's pause leaves over after its
// field, played as pause blocks right behind it, so that no pause is cut
// short or becomes a stop.
constexpr int64_t tzxlongestpause = 0xFFFF;
int64_t tzxpausefield(int64_t pause);
void writetzxpauseblocks(Ttzxwriter& w, int64_t pause);
void writetzxpauserest(Ttzxwriter& w, int64_t pause);
// A block that is one TZX string (21h, 30h): read into a record of the type
// with that one text, and written back from the record's first value.
Ttzxresult readtzxstringblock(Ttzxreader& r, int type);
Ttzxresult writetzxstringblock(Ttzxwriter& w, uint8_t id, int index);

// ---------------------------------------------------------------- readers by ID

Ttzxresult readtzxstandardspeed(Ttzxreader& r);   // 10h
Ttzxresult readtzxturbospeed(Ttzxreader& r);      // 11h
Ttzxresult readtzxpuretone(Ttzxreader& r);        // 12h
Ttzxresult readtzxpulsesequence(Ttzxreader& r);   // 13h
Ttzxresult readtzxpuredata(Ttzxreader& r);        // 14h
Ttzxresult readtzxdirectrecording(Ttzxreader& r); // 15h
Ttzxresult readtzxc64rom(Ttzxreader& r);          // 16h
Ttzxresult readtzxc64turbo(Ttzxreader& r);        // 17h
Ttzxresult readtzxcswrecording(Ttzxreader& r);    // 18h
Ttzxresult readtzxgeneralized(Ttzxreader& r);     // 19h
Ttzxresult readtzxpause(Ttzxreader& r);           // 20h
Ttzxresult readtzxgroupstart(Ttzxreader& r);      // 21h
Ttzxresult readtzxgroupend(Ttzxreader& r);        // 22h
Ttzxresult readtzxjump(Ttzxreader& r);            // 23h
Ttzxresult readtzxloopstart(Ttzxreader& r);       // 24h
Ttzxresult readtzxloopend(Ttzxreader& r);         // 25h
Ttzxresult readtzxcallsequence(Ttzxreader& r);    // 26h
Ttzxresult readtzxreturn(Ttzxreader& r);          // 27h
Ttzxresult readtzxselect(Ttzxreader& r);          // 28h
Ttzxresult readtzxstop48k(Ttzxreader& r);         // 2Ah
Ttzxresult readtzxsignallevel(Ttzxreader& r);     // 2Bh
Ttzxresult readtzxtext(Ttzxreader& r);            // 30h
Ttzxresult readtzxmessage(Ttzxreader& r);         // 31h
Ttzxresult readtzxarchiveinfo(Ttzxreader& r);     // 32h
Ttzxresult readtzxhardwaretype(Ttzxreader& r);    // 33h
Ttzxresult readtzxemulationinfo(Ttzxreader& r);   // 34h
Ttzxresult readtzxcustominfo(Ttzxreader& r);      // 35h
Ttzxresult readtzxsnapshot(Ttzxreader& r);        // 40h
Ttzxresult readtzxglue(Ttzxreader& r);            // 5Ah

// ---------------------------------------------------------------- writers by ID

// 10h: one tape record.
Ttzxresult writetzxtapeentry(Ttzxwriter& w, uint8_t id, int first, int count);
// 10h: a run of data sections joined into one block.
Ttzxresult writetzxstandardentry(Ttzxwriter& w, int first, int last);
// 11h or 14h: a tape record (header flag set for header kinds) and its
// turbo or pure-data addition at first + 1. With joined data given, that
// data stands for the record's own (a run of data sections).
Ttzxresult writetzxgroupeddata(Ttzxwriter& w, int first, bool header, const std::string* joined = nullptr,
                        int additionindex = -1);
Ttzxresult writetzxpuretone(Ttzxwriter& w, uint8_t id, int first, int count);        // 12h
Ttzxresult writetzxpulsesequence(Ttzxwriter& w, uint8_t id, int first, int count);   // 13h, pulse records
Ttzxresult writetzxgenericpulses(Ttzxwriter& w, uint8_t id, int first, int count);   // 13h, a pulse list
Ttzxresult writetzxdirectrecording(Ttzxwriter& w, uint8_t id, int first, int count); // 15h
Ttzxresult writetzxc64rom(Ttzxwriter& w, uint8_t id, int first, int count);          // 16h
Ttzxresult writetzxc64turbo(Ttzxwriter& w, uint8_t id, int first, int count);        // 17h
Ttzxresult writetzxcswrecording(Ttzxwriter& w, uint8_t id, int first, int count);    // 18h
Ttzxresult writetzxgeneralizeddata(Ttzxwriter& w, uint8_t id, int first, int count); // 19h
Ttzxresult writetzxpause(Ttzxwriter& w, uint8_t id, int first, int count);           // 20h
Ttzxresult writetzxgroupstart(Ttzxwriter& w, uint8_t id, int first, int count);      // 21h
Ttzxresult writetzxidonly(Ttzxwriter& w, uint8_t id, int first, int count);          // 22h, 25h, 27h
Ttzxresult writetzxjump(Ttzxwriter& w, uint8_t id, int first, int count);            // 23h
Ttzxresult writetzxloopstart(Ttzxwriter& w, uint8_t id, int first, int count);       // 24h
Ttzxresult writetzxcallsequence(Ttzxwriter& w, uint8_t id, int first, int count);    // 26h
Ttzxresult writetzxselect(Ttzxwriter& w, uint8_t id, int first, int count);          // 28h
Ttzxresult writetzxstop48k(Ttzxwriter& w, uint8_t id, int first, int count);         // 2Ah
Ttzxresult writetzxsignallevel(Ttzxwriter& w, uint8_t id, int first, int count);     // 2Bh
Ttzxresult writetzxtext(Ttzxwriter& w, uint8_t id, int first, int count);            // 30h
Ttzxresult writetzxmessage(Ttzxwriter& w, uint8_t id, int first, int count);         // 31h
Ttzxresult writetzxarchiveinfo(Ttzxwriter& w, uint8_t id, int first, int count);     // 32h
Ttzxresult writetzxhardwaretype(Ttzxwriter& w, uint8_t id, int first, int count);    // 33h
Ttzxresult writetzxemulationinfo(Ttzxwriter& w, uint8_t id, int first, int count);   // 34h
Ttzxresult writetzxcustominfo(Ttzxwriter& w, uint8_t id, int first, int count);      // 35h, its own identification
Ttzxresult writetzxpokes(Ttzxwriter& w, uint8_t id, int first, int count);           // 35h "POKEs"
Ttzxresult writetzxinstructions(Ttzxwriter& w, uint8_t id, int first, int count);    // 35h "Instructions"
Ttzxresult writetzxscreen(Ttzxwriter& w, uint8_t id, int first, int count);          // 35h "Spectrum Screen"
Ttzxresult writetzxdrovan(Ttzxwriter& w, uint8_t id, int first, int count);          // 35h "Drovan document"
Ttzxresult writetzxpicture(Ttzxwriter& w, uint8_t id, int first, int count);         // 35h "Picture"
Ttzxresult writetzxsnapshot(Ttzxwriter& w, uint8_t id, int first, int count);        // 40h
