// The TR-DOS disk system's three file formats: TRD disk images, SCL archives
// and Hobeta files (one TR-DOS file each), read and written. Every TR-DOS
// file becomes a header record carrying its 15-byte TR-DOS record and a data
// record with its body; the writers collect the files of those records and
// lay them out again. The assembler's INCTRD and INCHOB use the same
// readers, so a file that loads here can be included there.
#pragma once

#include "model/disks/trdimage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;
class Treadertable;
class Twritertable;

// Length of the record a TR-DOS header record holds: name (8), type letter,
// start, length and the autostart / array-name / high-length word.
constexpr int trdheaderrecordlength = int(Ttrdosrecord::size);

// Result codes are the disk-image codes (diskimagemessage gives their texts).
// All three show a file's name as the catalogue holds it without its blank
// padding (Ttrdosrecord::shownname); the header record keeps all 8 bytes.
Tdiskresult readtrdimage(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                         bool showmessages, TProgress* progress);
// An archive whose closing sum does not match its bytes keeps its records,
// every file's data as a fragment, and answers dr_corrupt.
Tdiskresult readsclfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                        bool showmessages, TProgress* progress);
// A file whose last sector is not padded reads when every byte its length
// field covers is there.
Tdiskresult readhobetafile(bool fileinfo, std::string_view extension, TSpectrumFile& file, TMemoryStream& stream,
                           std::string_view crctext, int64_t size, bool showmessages);
// Reads one file of sectors x 256 bytes from the stream's position and
// appends its two records; entry holds the first 13 bytes of its catalogue entry.
Tdiskresult readtrdfiledata(TMemoryStream& stream, TSpectrumFile& file, std::string_view entry, int sectors);

// The header record of a TR-DOS file; a record of any length but 15 adds nothing.
void convertrdentry(std::string_view name, TSpectrumFile& file, const std::string& record, int recordlength);
void convertrdprogram(std::string_view name, TSpectrumFile& file, const std::string& record);
void convertrdbytes(std::string_view name, TSpectrumFile& file, const std::string& record);
void convertrdnumarray(std::string_view name, TSpectrumFile& file, const std::string& record);
void convertrdalphaarray(std::string_view name, TSpectrumFile& file, const std::string& record);
void convertrdprint(std::string_view name, TSpectrumFile& file, const std::string& record);
void convertrdcustom(std::string_view name, TSpectrumFile& file, const std::string& record);

// The sum of the bytes (32 bits), which ends an SCL archive.
uint32_t sclchecksum(std::string_view bytes);
// Sum over i of byte[i] x 257 + i (compared as 16 bits).
uint32_t hobetachecksum(std::string_view bytes, int count);

// The writers, each of the TR-DOS header records and the data after them.
// None changes the document: the TRD writer copies a loaded image of the
// recorded disk type (its label, disk type and the bytes no file takes stay)
// or starts from an empty one. A failure names the record that stopped it
// in message; nothing is written then.
Tdiskresult writetrdimage(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                          TProgress* progress, std::vector<int>* skippedrecords = nullptr,
                          std::string* message = nullptr);
Tdiskresult writesclfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                         TProgress* progress, std::vector<int>* skippedrecords = nullptr,
                         std::string* message = nullptr);
// Exactly one file.
Tdiskresult writehobetafile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                            std::vector<int>* skippedrecords = nullptr, std::string* message = nullptr);
void registertrdosreaders(Treadertable& table);
void registertrdoswriters(Twritertable& table);
