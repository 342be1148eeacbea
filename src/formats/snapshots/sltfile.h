// SLT snapshots (.slt, "super level loader traps"): a version 2 or 3 Z80
// snapshot followed by the signature 00 00 00 "SLT", a table of 8-byte
// entries (data type, level number, length) ending in an all-zero entry, and
// the entries' data in table order. Level data (type 1) and the loading
// screen (type 3) are run-length coded as Z80 pages are, without an end
// marker; they become level records and a screen with its border colour.
// Data of other types are passed over. A file that ends with the snapshot
// (as emulators write one without levels) is that snapshot, with no levels.
// There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

// Result codes; code n shows sltresultmessages[n].
enum Tsltresult : int {
    slt_ok = 0,
    slt_readerror = 1,
    slt_endoffile = 2,
    slt_snapshoterror = 3,
    slt_leveltoolong = 4,  // a level or screen that decodes past 64K
    slt_badsignature = 5,
    slt_resultcount
};
extern const std::string_view sltresultmessages[slt_resultcount];

// A level is loaded into the 64K address space in one go; data that decode
// to more are no level.
constexpr size_t sltmaxlevelsize = 65536;

Tsltresult readsltfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);

// The load dispatch's row for SLT files.
void registersltreaders(Treadertable& table);
