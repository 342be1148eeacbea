// What the disk formats (TR-DOS, +3 DSK, M.G.T.) share on both sides. Readers
// append a file's data record the same way and report a failure alike.
// Writers walk the block list with one record classification, take a
// header's data (one data record, or a run of data sections) by one rule,
// ask one question before a loaded image of another geometry is left behind,
// and name the first record that stopped them in their message.
#pragma once

#include "model/blocktypes.h"
#include "model/disks/commondisk.h"
#include "model/savedispatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TProgress;
class Tcommondiskimage;
struct Tdiskdescription;

// ---- reading

// The data record of a file body: standard or extended data for an intact
// file, fragments for a damaged one (above 65535 bytes the extended kinds).
void adddiskdatarecord(TSpectrumFile& file, std::string body, bool intact);
// Shows the text of a disk result code (2 and above) when asked to.
void showdiskresult(bool showmessages, Tdiskresult code);

// The geometry and layout of a loaded image as its disk records give it;
// the reserved size of the given kind (the formats differ in which they show).
Tdiskdescription describediskimage(Tcommondiskimage& image, uint8_t reservedkind);

// ---- writing

// How a writer treats a record it meets while collecting files.
enum Tdiskrecordrole : uint8_t {
    drr_other,      // a record the format cannot hold: passed over, reported as skipped
    drr_passover,   // disk and file information: passed over silently
    drr_headless,   // data without a header before it
    drr_header,     // a header the writer's own table knows
};
// The role of a record type: data sections, data and fragments are data
// without a header; volume label, version, file type, file information, disk
// creator and disk format records are passed over; headers are the writer's.
Tdiskrecordrole diskrecordrole(int type);

// The data records a header may be followed by, by the kind of its file.
enum Tdiskdatakind : uint8_t {
    ddk_program,  // standard data, fragments, program and variables sections
    ddk_array,    // standard data and fragments
    ddk_code,     // standard data, fragments and the memory sections (types 9..17)
    ddk_screen,   // standard data, fragments and screens
    ddk_long,     // as code, and the extended kinds above 65535 bytes
    ddk_whole,    // standard data alone
    ddk_headerless,  // any data section, data or fragment
};
const Tblockarray& diskdatatypes(Tdiskdatakind kind);

// How fragments are taken after a header.
enum Tfragmentrule : uint8_t {
    fr_anylength,   // a fragment of any length is taken, as a damaged file
    fr_exactlength, // a fragment must have the expected length, as any data
};

// A file's data as the writers take it from the records after its header.
struct Tcollecteddata {
    std::string bytes;
    bool intact = true;  // false for data taken from a fragment
    bool fromrun = false;
};

// Takes the data that follows the header at index: a run of more than one
// data section of one block number joined (its length must be expected), or
// else the next record, which must be of an allowed type and, unless it is a
// fragment taken at any length, of the expected length (a negative expected
// length takes any). On success index is on the last record taken. Results:
// dr_ok, 17 (no allowed record follows) or 19 (a length differs).
Tdiskresult takediskfiledata(const TSpectrumFile& file, int& index, int last, const Tblockarray& allowed,
                             int64_t expected, Tfragmentrule rule, Tcollecteddata& data);

// Walks the records as every disk writer collects its files: collect is
// called for each record with its type and answers nothing for a type that
// is no header of the format, else its code (dr_ok taken, index then on the
// last record taken); data without a header is refused, information records are
// passed over, every other record is reported as skipped. The result names
// the header that failed.
using Tdiskcollector = std::function<std::optional<Tdiskresult>(int type, int& index, int last)>;
struct Tdiskwriteresult;
Tdiskwriteresult collectdiskrecords(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords,
                                    TProgress* progress, const Tdiskcollector& collect);

// The template values of a header record at index, with its own type
// checked: 17 when index lies beyond last, 2 when the record is not of that
// type or its texts do not fit its template.
Tdiskresult diskheaderparams(const TSpectrumFile& file, int index, int last, int type, std::string& params);
// Value n (1-based) of a header's template values as a number, -1 when it is
// not one.
int32_t diskheadervalue(const std::string& params, int n);
std::string diskheadertext(const std::string& params, int n);
// The last template value (the attribute text of the disk headers).
std::string diskheaderlast(const std::string& params);

// The texts of the disk writers' codes for the save dispatch: 2..39 those of
// diskimagemessage (the numbers of codes 22 and 23 as 0; the writers give
// the message with the real numbers themselves), 1 the user's own no.
Tresulttexts diskwritertexts();

// A writer's answer: its code, the two numbers of codes 22 and 23, and the
// record that stopped it (-1 for none).
struct Tdiskwriteresult {
    Tdiskresult code = dr_ok;
    int32_t first = 0, second = 0;
    int record = -1;

    Tdiskwriteresult& fail(Tdiskresult c, int index = -1, int32_t a = 0, int32_t b = 0);
    bool ok() const { return code == 0; }
};
// The message of a result: the code's text, then the record that stopped the
// writer by block number and name.
std::string diskwritemessage(const TSpectrumFile& file, const Tdiskwriteresult& result);
// Runs a writer with skipped cleared first and running out of memory taken
// as a write error; shows the message of a result of 2 and above when asked
// to and hands it to the caller; answers the code.
Tdiskresult rundiskwrite(const TSpectrumFile& file, bool& skipped, bool showmessages, std::string* message,
                         const std::function<Tdiskwriteresult()>& write);
// Runs an image reader with running out of memory taken as a read error;
// on a failure the document lets go of the image. Shows the result's message
// when asked to and answers the code.
Tdiskresult rundiskread(TSpectrumFile& file, bool showmessages, const std::function<Tdiskresult()>& read);

// Whether an image has the geometry of a disk description (sides, tracks,
// sectors, block and directory sizes, and its reserved area of reservedkind).
bool diskmatchesdescription(Tcommondiskimage& image, const Tdiskdescription& d, uint8_t reservedkind);

// The question before a loaded image that does not match the disk-format
// records is left behind: true to go on with a new image.
bool askreplacediskimage();

// The walk with a writer's table of rows {type, collect}, collect one of
// the writer's members taking (index, last).
template <class Twriter, class Trows>
Tdiskwriteresult collectdiskrecords(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords,
                                    TProgress* progress, Twriter& writer, const Trows& rows)
{
    return collectdiskrecords(file, skipped, skippedrecords, progress,
                              [&](int type, int& index, int last) -> std::optional<Tdiskresult> {
                                  for (const auto& row : rows)
                                      if (row.type == type)
                                          return (writer.*row.collect)(index, last);
                                  return std::nullopt;
                              });
}

// Records a record passed over because the format cannot hold it.
void skipdiskrecord(bool& skipped, std::vector<int>* skippedrecords, int index);

// A header's array name: a letter A..Z in either case followed by "()", or by
// "$()" for a character array.
bool isdiskarrayname(std::string_view text, bool characters);
