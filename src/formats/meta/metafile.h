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
};
extern const std::string_view metaresultmessages[7];

constexpr int metaheadersize = 41;
constexpr int metarecordsize = 34;
constexpr int32_t metafileversion = 104;
// Skip and expand values read from a file beyond these are not taken.
constexpr int32_t metamaxexpand = 16 * 1024 * 1024;

Tmetaresult readmetafile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                 bool withfileinfo, TProgress* progress);
// The disk image the document holds goes as the data of the record that
// carries it (model/diskimagecarrier.h), with write all or without;
// readmetafile makes such an image the document's again.
Tmetaresult writemetafile(const TSpectrumFile& file, TMemoryStream& stream, bool writeall,
                  TProgress* progress);
// Whether writemetafile without write all keeps the record: all but the
// version and file information records. The file type records stay: each
// marks where a file of the document began.
bool keptinmetafile(const TSpectrumFile& file, int index);
// One record: the fixed part, the parameter text, the data and the extra text.
Tmetaresult writemetablock(TMemoryStream& stream, int type, int32_t length, int32_t pause, int32_t number,
                   std::string_view params, const std::string* data, std::string_view extra);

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
