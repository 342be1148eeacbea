// M.G.T. disk images of the DISCiPLE and +D interfaces (".mgt", the sides of
// each track alternating; ".img", side 0 then side 1) read into block records
// and written back. Every file becomes a header record holding its 59-byte
// M.G.T. record (name, type, flags and the type-specific bytes of its
// directory entry) and a data record; snapshot files become register, memory
// and RAM page records; UNIDOS subdirectories are walked, their files named
// by their path ("OUTER/INNER/NAME"). The writer places the files of the
// records on a disk of the recorded layout, subdirectories included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;
class Treadertable;
class Twritertable;
enum Tdiskresult : uint8_t;
class Tcommondiskdirectory;

// Two characters: "R" when protected, "H" when hidden, "." for a flag not set.
std::string mgtattributetext(bool protectedflag, bool hidden);
// Reads such a text back without regard to case: protected with "R", hidden
// with "H" or "S".
void parsemgtattributes(std::string_view text, bool& protectedflag, bool& hidden);

// Layout 1 (MGT) or 2 (IMG). Result codes are the disk-image codes.
Tdiskresult readmgtimage(int layout, TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                         bool showmessages, TProgress* progress);
// Appends the records of one directory (the image itself or a subdirectory's)
// and of the subdirectories below it, at most to the depth the disk model
// reads and each subdirectory once.
void addmgtdirectoryblocks(TSpectrumFile& file, const std::string& path, Tcommondiskdirectory& directory,
                           TProgress* progress);
// What the records of one file's header came to.
enum Tmgtentryresult : uint8_t {
    mer_header,    // the header record added, the data record is to follow
    mer_complete,  // nothing more to add (no record, or the records are complete, as for snapshots)
    mer_broken,    // the file is broken
};
// The records of one file's header. A record of any length but 59 adds
// nothing and answers mer_header.
Tmgtentryresult convertmgtentry(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                const std::string& record, int recordlength, const std::string& body);
void convertmgtprogram(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                       const std::string& record);
void convertmgtnumarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                        const std::string& record);
void convertmgtalphaarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                          const std::string& record);
void convertmgtbytes(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                     const std::string& record);
void convertmgtcustom(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                      const std::string& record);
void convertmgtsamfile(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                       const std::string& record);
Tmgtentryresult convertmgtopentype(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                   const std::string& record, const std::string& body);
Tmgtentryresult convertmgtexecute(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                  const std::string& record, const std::string& body);
void convertmgtcreate(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                      const std::string& record);
void convertmgtsubdirectory(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                            const std::string& record);
// Snapshots: the header record, the registers (popped from the stack the
// interface saved them to) and the memory; mer_complete, or mer_broken when
// the body has the wrong size or its stack cannot be popped.
Tmgtentryresult convertmgtsnapshot48k(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                      const std::string& record, const std::string& body);
Tmgtentryresult convertmgtsnapshot128k(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                       const std::string& record, const std::string& body);

// Writes the M.G.T. records with their data as an MGT image (img false) or
// an IMG image (img true). The document is not changed: a loaded image of the
// same layout is copied. A failure names the record that stopped it in message.
Tdiskresult writemgtimage(bool img, const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                          TProgress* progress, std::vector<int>* skippedrecords = nullptr,
                          std::string* message = nullptr);

void registermgtreaders(Treadertable& table);
void registermgtwriters(Twritertable& table);
