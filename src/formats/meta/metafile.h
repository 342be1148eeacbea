// The family meta file (".vrm"): the family's own serialisation of a block
// list. Every record is stored with its block type, template values, data,
// pause, grouping and its address, skip and expand fields, so that a list
// written and read back is the same list. It is a file format of its own, the
// block clipboard's format and the content of a meta block record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class TProgress;

// Result codes; code n shows metaresultmessages[n].
enum Tmetaresult : int {
    meta_ok = 0,
    meta_writeerror = 1,
    meta_endoffile = 2,
    meta_readerror = 3,
    meta_badsignature = 4,
    meta_unknownblock = 5,
    meta_internalerror = 6,
    meta_badvalue = 7,  // a record's value does not fit its field (a number of 11 digits)
};
extern const std::string_view metaresultmessages[8];

constexpr int metaheadersize = 41;
constexpr int metarecordsize = 34;
// The version the writer stores: 1.06, the first to say where files begin
// and what a target is.
constexpr int32_t metafileversion = 106;
// Versions 1.05 and later count a jump's, call's or selection's target in
// the file's own record numbers (the first record written is 0); before,
// in the numbers of the document written.
constexpr int32_t metaownnumbersversion = 105;
// From 1.06 on, the byte at this offset of a record's fixed part (after
// where the record stands among the files) says what the target of a jump, call or
// selection is (Tmetatarget); it is 0 for every other record, as before.
constexpr int32_t metatargetversion = 106;
constexpr int metatargetstateoffset = 28;
enum Tmetatarget : uint8_t {
    mtt_record = 0,   // the record with the number its parameters give
    mtt_lost = 1,     // a block no longer there: refused by the writers that play it
    mtt_outside = 2,  // out of the tape: its number minus its own is the distance kept
};
// Skip and expand values read from a file beyond these are not taken.
constexpr int32_t metamaxexpand = 16 * 1024 * 1024;

// Where a read failed at a record: the record, counted from 1 in the file,
// its block type and, for meta_badvalue, the value that does not fit.
struct Tmetafault {
    int record = 0;
    int type = -1;
    std::string values;
};
Tmetaresult readmetafile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                 bool withfileinfo, TProgress* progress, Tmetafault* fault = nullptr);
// The message of a failed read: the code's text, and for a value that does
// not fit its field the record and the value.
std::string metafailuretext(Tmetaresult code, const Tmetafault& fault);
// The disk image the document holds goes as the data of the record that
// carries it (model/diskimagecarrier.h), with write all or without;
// readmetafile makes such an image the document's again.
Tmetaresult writemetafile(const TSpectrumFile& file, TMemoryStream& stream, bool writeall,
                  TProgress* progress);
// Whether writemetafile without write all keeps the record: all but the
// version and file information records. The file type records stay: each
// marks where a file of the document began.
bool keptinmetafile(const TSpectrumFile& file, int index);
// Where a record stands among the document's files (version 1.06 on): bytes
// 19 to 27 of its fixed part; zero in files of before.
enum Tmetaplaceflag : uint8_t {
    mpf_beginsfile = 1,  // the record begins a file
    mpf_untold = 2,      // ...a run of records whose files are not told apart
    mpf_resumes = 4,     // ...a file that began before: files put into its middle, it goes on here
};
struct Tmetaplace {
    uint8_t flags = 0;    // byte 19: Tmetaplaceflag values or-ed
    uint32_t begins = 0;  // bytes 20..23: the number of the file it begins
    uint32_t origin = 0;  // bytes 24..27: the number of the file it was read with (0: none)
};
// One record as it is written, each part by its name: the fixed part, the
// parameter text, the data (length bytes of it; a length of 0 or less
// writes none) and the extra text; for a jump, call or selection the state
// of its target goes in byte 28.
struct Tmetarecord {
    int type = 0;
    int32_t length = 0;
    int32_t pause = -1;
    int32_t number = 0;  // records of one number form one block
    std::string_view params{};
    const std::string* data = nullptr;
    std::string_view extra{};
    Tmetaplace place{};
    Tmetatarget target = mtt_record;
};
Tmetaresult writemetablock(TMemoryStream& stream, const Tmetarecord& record);

// 104 gives "1.04"; empty when the value cannot be shown.
std::string versiontotext(int32_t version);
// "1.04" gives 104; -1 when the text is no number.
int32_t texttoversion(std::string_view text);

class Treadertable;
// The load dispatch's row for meta files.
void registermetareaders(Treadertable& table);
class Twritertable;
// The save dispatch's row for meta files.
void registermetawriters(Twritertable& table);
