// Microdrive cartridge images (MDR, as the ZX Interface 1 emulators write
// them): up to 254 sectors of a cartridge, 543 bytes each (header, record
// descriptor and 512 data bytes, each part with its checksum), and a
// write-protection byte. Emulators write short cartridges too: an image holds
// as many sectors as it has whole ones (at most 254), the byte after them
// when there is one being the write protection. This module checks every sector, finds the files
// by their record names and numbers, joins each complete file from its
// records and appends a header record and a data record per file, as the
// tape formats do. The program writes no MDR files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TMemoryStream;
class TProgress;
class TSpectrumFile;

// Result codes; code n shows mdrresultmessages[n]. Only mdr_endoffile fails
// a load: the others say what of a damaged cartridge could not be read whole.
enum Tmdrresult : int {
    mdr_ok = 0,
    mdr_endoffile = 1,   // the image is shorter than one sector
    mdr_recordcut = 2,   // a record claimed more than its sector's 512 bytes: cut, its file marked
    mdr_incomplete = 3,  // files with missing or damaged records were left out
};
extern const std::string_view mdrresultmessages[4];

constexpr int mdrsectorcount = 254;
constexpr int mdrsectorsize = 543;
constexpr int mdrrecordsize = 512;
constexpr int mdrimagesize = mdrsectorcount * mdrsectorsize + 1;

// The checksum of a sector part: the bytes summed modulo 255; a stored 255
// never matches.
bool mdrchecksumok(std::string_view bytes, uint8_t stored);

// One sector as the scan found it (position 1..254 in the image).
struct Tmdrsector {
    bool used = false;         // all three checksums good and a record in it
    bool cut = false;          // its record claimed more than 512 bytes
    uint8_t headerflag = 0;
    uint8_t recordflags = 0;   // bit 1: end of file; bit 2 clear: PRINT file
    uint8_t recordnumber = 0;
    uint16_t length = 0;       // record length, at most 512
    std::string_view cartridgename, filename, data;
};

// A file of the cartridge: one per distinct 10-byte name, in the order the
// names first appear.
struct Tmdrfileentry {
    std::string name;
    int highest = 0;     // the highest record number seen
    int endoffile = 0;   // the last record number seen with the end-of-file bit
    bool print = false;
    bool cut = false;    // a record of it was cut to its sector
    int64_t total = -1;  // data length, -1 for an incomplete file
};

// The sectors of an image, by position 1..sectorcount (entry 0 unused).
struct Tmdrimage {
    std::array<Tmdrsector, mdrsectorcount + 1> sectors;
    int sectorcount = 0;
    bool writeprotected = false;
};

// The whole sectors that many image bytes hold, at most mdrsectorcount.
int mdrsectorsin(size_t size);

// Decodes and checks every whole sector of the image bytes, at most 254 (the
// sectors in use are marked in the image); gives the file entries and the
// cartridge name.
void scanmdrsectors(std::string_view bytes, Tmdrimage& image, std::vector<Tmdrfileentry>& entries,
                    std::string& cartridgename);
void addmdrfileentry(std::vector<Tmdrfileentry>& entries, std::string_view name, bool print,
                     bool endoffile, int record);
// The first used sector holding that record of the file; 0 when none.
int findmdrsector(const Tmdrimage& image, const Tmdrfileentry& entry, int record);
void computemdrlengths(const Tmdrimage& image, std::vector<Tmdrfileentry>& entries);
void readmdrfiles(TSpectrumFile& file, const Tmdrimage& image,
                  const std::vector<Tmdrfileentry>& entries, TProgress* progress);
// The header record of a non-PRINT file from its 9 header bytes; false (and
// nothing added) unless there are 9 of them and the type is 0..3.
bool addmdrheader(TSpectrumFile& file, std::string_view name, std::string_view header);
void addmdrprintheader(TSpectrumFile& file, std::string_view name);

// Reads a cartridge image from the stream's position.
Tmdrresult readmdrfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                TProgress* progress, int64_t size, bool showmessages);

class Treadertable;
// The load dispatch's row for MDR files (images of 1 to 254 sectors, with or
// without the write-protection byte).
void registermdrreaders(Treadertable& table);
