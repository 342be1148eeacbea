// +3 DSK disk images (the DSK container, standard and extended) read as a
// +3DOS disk into block records and written back. A file that starts with a
// PLUS3DOS header (the +3DOS file header of 128 bytes) becomes a header
// record holding its 8.3 name and that header, and a data record; any other
// file a headerless record and a data record. A disk whose format cannot be
// recognised is kept whole in one record. The writer places the files of the
// records as +3DOS files on a disk of the recorded format, keeping the blocks
// of files that did not change on the disk they were read from.
//
// The user area (0..15) is part of a CP/M file's identity: a file outside
// user area 0 carries its area in its attribute text ("R.A U3"), so files of
// one name in two areas stay two files and are written back into their areas.
#pragma once

#include "model/disks/plus3header.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;
class Treadertable;
class Twritertable;

// Three characters: "R" read-only, "H" system, "A" archive, "." for each flag
// not set; a file outside user area 0 gets " U" and its area after them.
std::string plus3attributetext(bool readonly, bool system, bool archive, uint8_t user = 0);
// Reads such a text back without regard to case: read-only with "R", system
// with "H" or "S", archive with "A" or "B", the user area after "U" (0 when
// none is given). False for a user area that is not 0..15.
bool parseplus3attributes(std::string_view text, bool& readonly, bool& system, bool& archive, uint8_t& user);

// Result codes are the disk-image codes (diskimagemessage gives their texts).
uint8_t readdskimage(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                     bool showmessages, TProgress* progress);
// The header record of a file with a PLUS3DOS header; a record of any length
// but 140 adds nothing.
void convertdskentry(std::string_view name, std::string_view attributes, TSpectrumFile& file, uint8_t checksum,
                     int recordlength, const std::string& record, bool checksumgood);
void convertdskprogram(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                       const std::string& record);
void convertdsknumarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                        const std::string& record);
void convertdskalphaarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                          const std::string& record);
void convertdskbytes(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                     const std::string& record);
void convertdskcustom(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                      const std::string& record);

// Writes the +3DOS and headerless records with their data as a DSK image of
// the format the disk records give. The document is not changed: a loaded
// image of that format is copied and its unchanged files keep their blocks.
// A failure names the record that stopped it in message.
uint8_t writedskimage(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                      TProgress* progress, std::vector<int>* skippedrecords = nullptr, std::string* message = nullptr);

void registerdskreaders(Treadertable& table);
void registerdskwriters(Twritertable& table);
