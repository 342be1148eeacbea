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
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    bool is120() const { return version >= tzxversion120; }
};
using Ttzxblockreader = int (*)(Ttzxreader& reader);

// Which revisions may hold a block kind, as the writer sees it.
enum Ttzxkind : uint8_t {
    tk_both,   // every revision
    tk_old,    // only below 1.20: a 1.20 reader refuses the ID (16h, 17h, 34h, 40h)
    tk_old35,  // a 35h kind that a 1.20 file reads back as plain custom information
    tk_120,    // only from 1.20 on (18h, 19h, 2Bh)
};

// The state of writing one block list: the bytes written so far, the rules
// of the revision written, the flags of the run, and while a meta block is
// expanded the index of that meta record in the list the caller gave.
struct Ttzxwriter {
    const TSpectrumFile& file;
    TMemoryStream& out;
    Ttzxwriteversion rules;
    Ttzxwriteflags& flags;
    int outerindex = -1;
    int depth = 0;

    // Reports a record that was not stored as it is.
    void skip(int index);
    // Whether a block of that kind is written under these rules; reports the
    // record when it is not, and raises the flags its kind sets when it is.
    bool allows(Ttzxkind kind, int index);
};
using Ttzxblockwriter = int (*)(Ttzxwriter& writer, uint8_t id, int first, int count);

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

// ---------------------------------------------------------------- shared helpers

// Field n (from 1) of a record's template values, and the same as a number
// (the default for a text that is no number).
std::string tzxparam(std::string_view params, int n);
int64_t tzxparamnumber(std::string_view params, int n, int64_t defaultvalue);
// The tape core's result as the module's code.
int tzxcodefromtap(int tapcode);
// Reads a fixed-size part: the code for a part that runs past the end.
int tzxneed(const TByteReader& in, size_t count);
// Appends a 16-bit field: the low 16 bits of the value.
void puttzx16(std::string& out, int64_t value);
// Writes a block: the ID byte and its body.
int writetzxbody(Ttzxwriter& w, uint8_t id, const std::string& body);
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
int readtzxstringblock(Ttzxreader& r, int type);
int writetzxstringblock(Ttzxwriter& w, uint8_t id, int index);

// ---------------------------------------------------------------- readers by ID

int readtzxstandardspeed(Ttzxreader& r);   // 10h
int readtzxturbospeed(Ttzxreader& r);      // 11h
int readtzxpuretone(Ttzxreader& r);        // 12h
int readtzxpulsesequence(Ttzxreader& r);   // 13h
int readtzxpuredata(Ttzxreader& r);        // 14h
int readtzxdirectrecording(Ttzxreader& r); // 15h
int readtzxc64rom(Ttzxreader& r);          // 16h
int readtzxc64turbo(Ttzxreader& r);        // 17h
int readtzxcswrecording(Ttzxreader& r);    // 18h
int readtzxgeneralized(Ttzxreader& r);     // 19h
int readtzxpause(Ttzxreader& r);           // 20h
int readtzxgroupstart(Ttzxreader& r);      // 21h
int readtzxgroupend(Ttzxreader& r);        // 22h
int readtzxjump(Ttzxreader& r);            // 23h
int readtzxloopstart(Ttzxreader& r);       // 24h
int readtzxloopend(Ttzxreader& r);         // 25h
int readtzxcallsequence(Ttzxreader& r);    // 26h
int readtzxreturn(Ttzxreader& r);          // 27h
int readtzxselect(Ttzxreader& r);          // 28h
int readtzxstop48k(Ttzxreader& r);         // 2Ah
int readtzxsignallevel(Ttzxreader& r);     // 2Bh
int readtzxtext(Ttzxreader& r);            // 30h
int readtzxmessage(Ttzxreader& r);         // 31h
int readtzxarchiveinfo(Ttzxreader& r);     // 32h
int readtzxhardwaretype(Ttzxreader& r);    // 33h
int readtzxemulationinfo(Ttzxreader& r);   // 34h
int readtzxcustominfo(Ttzxreader& r);      // 35h
int readtzxsnapshot(Ttzxreader& r);        // 40h
int readtzxglue(Ttzxreader& r);            // 5Ah

// ---------------------------------------------------------------- writers by ID

// 10h: one tape record.
int writetzxtapeentry(Ttzxwriter& w, uint8_t id, int first, int count);
// 10h: a run of data sections joined into one block.
int writetzxstandardentry(Ttzxwriter& w, int first, int last);
// 11h or 14h: a tape record (header flag set for header kinds) and its
// turbo or pure-data addition at first + 1. With joined data given, that
// data stands for the record's own (a run of data sections).
int writetzxgroupeddata(Ttzxwriter& w, int first, bool header, const std::string* joined = nullptr,
                        int additionindex = -1);
int writetzxpuretone(Ttzxwriter& w, uint8_t id, int first, int count);        // 12h
int writetzxpulsesequence(Ttzxwriter& w, uint8_t id, int first, int count);   // 13h, pulse records
int writetzxgenericpulses(Ttzxwriter& w, uint8_t id, int first, int count);   // 13h, a pulse list
int writetzxdirectrecording(Ttzxwriter& w, uint8_t id, int first, int count); // 15h
int writetzxc64rom(Ttzxwriter& w, uint8_t id, int first, int count);          // 16h
int writetzxc64turbo(Ttzxwriter& w, uint8_t id, int first, int count);        // 17h
int writetzxcswrecording(Ttzxwriter& w, uint8_t id, int first, int count);    // 18h
int writetzxgeneralizeddata(Ttzxwriter& w, uint8_t id, int first, int count); // 19h
int writetzxpause(Ttzxwriter& w, uint8_t id, int first, int count);           // 20h
int writetzxgroupstart(Ttzxwriter& w, uint8_t id, int first, int count);      // 21h
int writetzxidonly(Ttzxwriter& w, uint8_t id, int first, int count);          // 22h, 25h, 27h
int writetzxjump(Ttzxwriter& w, uint8_t id, int first, int count);            // 23h
int writetzxloopstart(Ttzxwriter& w, uint8_t id, int first, int count);       // 24h
int writetzxcallsequence(Ttzxwriter& w, uint8_t id, int first, int count);    // 26h
int writetzxselect(Ttzxwriter& w, uint8_t id, int first, int count);          // 28h
int writetzxstop48k(Ttzxwriter& w, uint8_t id, int first, int count);         // 2Ah
int writetzxsignallevel(Ttzxwriter& w, uint8_t id, int first, int count);     // 2Bh
int writetzxtext(Ttzxwriter& w, uint8_t id, int first, int count);            // 30h
int writetzxmessage(Ttzxwriter& w, uint8_t id, int first, int count);         // 31h
int writetzxarchiveinfo(Ttzxwriter& w, uint8_t id, int first, int count);     // 32h
int writetzxhardwaretype(Ttzxwriter& w, uint8_t id, int first, int count);    // 33h
int writetzxemulationinfo(Ttzxwriter& w, uint8_t id, int first, int count);   // 34h
int writetzxcustominfo(Ttzxwriter& w, uint8_t id, int first, int count);      // 35h, its own identification
int writetzxpokes(Ttzxwriter& w, uint8_t id, int first, int count);           // 35h "POKEs"
int writetzxinstructions(Ttzxwriter& w, uint8_t id, int first, int count);    // 35h "Instructions"
int writetzxscreen(Ttzxwriter& w, uint8_t id, int first, int count);          // 35h "Spectrum Screen"
int writetzxdrovan(Ttzxwriter& w, uint8_t id, int first, int count);          // 35h "Drovan document"
int writetzxpicture(Ttzxwriter& w, uint8_t id, int first, int count);         // 35h "Picture"
int writetzxsnapshot(Ttzxwriter& w, uint8_t id, int first, int count);        // 40h
