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
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TProgress;
class Tcommondiskimage;
class Tcommondiskdirectory;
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
    std::string record;  // the header record's data (takediskfile)
    int header = -1;     // the header record's index (takediskfile)
};

// Takes the data that follows the header at index: a run of more than one
// data section of one block number joined (its length must be expected), or
// else the next record, which must be of an allowed type and, unless it is a
// fragment taken at any length, of the expected length (a negative expected
// length takes any). On success index is on the last record taken. Results:
// dr_ok, 17 (no allowed record follows) or 19 (a length differs).
Tdiskresult takediskfiledata(const TSpectrumFile& file, int& index, int last, const Tblockarray& allowed,
                             int64_t expected, Tfragmentrule rule, Tcollecteddata& data);
// The same with the header record at index, whose data must be recordsize
// bytes long (else dr_lengthmismatch), kept in data with its index.
Tdiskresult takediskfile(const TSpectrumFile& file, int& index, int last, size_t recordsize,
                         const Tblockarray& allowed, int64_t expected, Tfragmentrule rule, Tcollecteddata& data);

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

// ---- the header kinds of a writer

// A value a 16-bit field of a header can hold.
inline bool isdiskword(int64_t value)
{
    return value >= 0 && value <= 65535;
}

// What a header's template values say about its file: the length its data
// must have (-1 for any), or nothing when a value is out of range. limit is
// the longest file the writer can hold.
using Tdiskheadercheck = std::optional<int64_t> (*)(const std::string& params, int64_t limit);

// One header kind a writer knows: its record type, the code for values out
// of range, the records its data may come from, its check, and a further
// field that must hold a word (an M.G.T. header's memory address or
// autostart; 0 for none). A row without a check is a kind the writer
// refuses outright with that code.
struct Tdiskheaderrow {
    uint16_t type;
    Tdiskresult bad;
    Tdiskdatakind data;
    Tdiskheadercheck check;
    uint8_t wordfield = 0;
};

// The checks of the header kinds all three systems have: programs (with and
// without an autostart line), number and character arrays, bytes, screens
// (6912 bytes), and headers whose data may have any length.
std::optional<int64_t> checkdiskprogram(const std::string& params, int64_t limit);
std::optional<int64_t> checkdiskprogramline(const std::string& params, int64_t limit);
std::optional<int64_t> checkdisknumarray(const std::string& params, int64_t limit);
std::optional<int64_t> checkdiskalphaarray(const std::string& params, int64_t limit);
std::optional<int64_t> checkdiskbytes(const std::string& params, int64_t limit);
std::optional<int64_t> checkdiskscreen(const std::string& params, int64_t limit);
std::optional<int64_t> checkdiskanylength(const std::string& params, int64_t limit);

// The type numbers a system gives the header kinds all three have, and
// their rows (with addressed, the memory address M.G.T. headers end in is
// checked as a word too) followed by the system's own.
struct Tdiskstandardtypes {
    uint16_t program, programline, numarray, alphaarray, bytes, screen;
};
std::vector<Tdiskheaderrow> diskheaderrows(const Tdiskstandardtypes& types, bool addressed,
                                           std::initializer_list<Tdiskheaderrow> own);

// A writer's own step that takes one file once its header's values are
// checked: the header's row, its values and the length they expect; index is
// on the header record and, on success, on the last record taken.
using Tdisktakefile = std::function<Tdiskresult(const Tdiskheaderrow& row, const std::string& params,
                                                int64_t expected, int& index, int last)>;
// Walks the records with collectdiskrecords: a header of one of the rows has
// its values read and checked, then take takes its file.
Tdiskwriteresult collectdiskfiles(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords,
                                  TProgress* progress, std::span<const Tdiskheaderrow> rows, int64_t limit,
                                  const Tdisktakefile& take);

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

// The steps of a disk writer in the order they run: reuse or create the
// image, collect the files of the records by the system's header rows,
// check them against each other, place their bodies on the disk, build the
// directory, write the image out. The first that fails ends the write; a
// step a system does not need is left empty.
struct Tdiskwritersteps {
    std::function<Tdiskwriteresult()> prepare, collect, check, place, directory, save;
};
Tdiskwriteresult rundiskwriter(const Tdiskwritersteps& steps);

// How a writer comes by the image it fills, one row per disk system: the
// format (and DSK container kind) and geometry the disk records give, an
// image's own format, the reserved area its geometry is compared with,
// whether a loaded image of the system may be copied at all, a private copy
// of a loaded image (saving never changes the document's image; nothing and
// a code when it cannot be copied), an empty image of the format, and
// whether an image of another system left behind is asked about too.
template <class Timage>
struct Tdiskimagerow {
    std::function<bool(int& format, int& kind, Tdiskdescription& d)> diskinfo;
    int (*formatof)(Timage& image);
    uint8_t reservedkind;
    bool (*copyable)(const Timage& loaded);
    std::unique_ptr<Timage> (*copy)(Timage& loaded, Tdiskresult& code);
    std::unique_ptr<Timage> (*createempty)(int format, int kind);
    bool askforanyimage;
};

// Whether an image is the disk the records describe.
template <class Timage>
bool isrecordeddisk(const Tdiskimagerow<Timage>& row, Timage& image, int format, const Tdiskdescription& d)
{
    return row.formatof(image) == format && diskmatchesdescription(image, d, row.reservedkind);
}

// The image a writer fills: a copy of the loaded image (the document's, or
// null) when it is the disk the records describe, else (asking first when a
// loaded image is left behind) an empty one of the recorded format; its
// directory read. reused tells which; d is the recorded geometry.
template <class Timage>
Tdiskwriteresult preparediskimage(Tcommondiskimage* loadedimage, const Tdiskimagerow<Timage>& row,
                                  std::unique_ptr<Timage>& image, Tdiskdescription& d, bool& reused)
{
    Tdiskwriteresult result;
    int format = 0, kind = 1;
    if (!row.diskinfo(format, kind, d))
        return result.fail(dr_nodiskformat);
    auto* loaded = dynamic_cast<Timage*>(loadedimage);
    if (loaded && (!row.copyable || row.copyable(*loaded)) && isrecordeddisk(row, *loaded, format, d)) {
        Tdiskresult code = dr_ok;
        image = row.copy(*loaded, code);
        if (!image)
            return result.fail(code);
        reused = true;
    } else {
        if ((row.askforanyimage ? loadedimage != nullptr : loaded != nullptr) && !askreplacediskimage())
            return result.fail(dr_cancelled);
        image = row.createempty(format, kind);
        if (!isrecordeddisk(row, *image, format, d))
            return result.fail(dr_nodiskformat);
    }
    image->readdirectory();
    return result;
}

// Rebuilds a directory's entries from its files, each entry entrysize
// bytes of data: the entries a file or an erased file held, and the free
// ones, take the files in order (the others, types the disk cannot show, are
// kept); entries no longer used are marked erased. needed is how many entries
// the files take; entriesof gives file k's entries (several for a file of
// several extents) and the record it came from, or a failure, given how many
// entries are available.
using Tdirectoryentries = std::function<Tdiskwriteresult(int32_t file, int32_t available, std::string& entries,
                                                         int& record)>;
Tdiskwriteresult rebuilddiskdirectory(Tcommondiskdirectory& directory, std::string& data, size_t entrysize,
                                      char erased, int32_t files, int32_t needed, const Tdirectoryentries& entriesof);

// Records a record passed over because the format cannot hold it.
void skipdiskrecord(bool& skipped, std::vector<int>* skippedrecords, int index);

// A header's array name: a letter A..Z in either case followed by "()", or by
// "$()" for a character array.
bool isdiskarrayname(std::string_view text, bool characters);
