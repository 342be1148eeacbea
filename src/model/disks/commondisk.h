// The disk-image model every disk system shares: a file, an owning list of
// files, a directory (the files plus one state per directory entry) and an
// image (the directory plus a volume label, geometry and the raw bytes). What
// differs between TR-DOS, +3/CPC DSK and M.G.T. disks is a virtual operation
// here that each image class overrides, so the disk formats, the document and
// the assembler work through this one interface. The numbered result texts of
// all disk-image code live here too.
#pragma once

#include "common/memorystream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum Tcommondirentrystatus : uint8_t { de_reserved = 0, de_fileok = 1, de_filebroken = 2, de_free = 3 };

using Tdirectorypropertylist = std::vector<Tcommondirentrystatus>;

// What reading a file out of an image found. Intact and damaged are common
// to every image; each image adds values of its own. A reader of the image
// takes a file's data as sound only when it is intact. Scoped, so that a
// status is never taken for a number or a number for a status, and each
// value its own, so that a switch tells every one apart; the names stay in
// reach without the enumeration's name.
enum class Tdiskfilestatus : uint8_t {
    dfs_extentmissing = 0,  // DSK: an extent is missing or duplicated; the body holds the extents before it
    dfs_intact = 1,
    dfs_damaged = 2,        // a sector or block could not be read, or the body is shorter than its length
    dfs_notrailer = 3,      // TR-DOS: a "B" or "D" file without its autostart trailer; all its sectors kept
    dfs_sectorcount = 4,    // TR-DOS: the sector count does not match the length; all its sectors kept
    dfs_badheader = 5,      // M.G.T.: the body's 9-byte header is missing or differs from the directory entry's copy
    dfs_notafile = 6,       // M.G.T.: an erased entry, a type the image does not hold, or a chain too long: left out
};
using enum Tdiskfilestatus;

// One area of an image: byte offset and length, first allocation block and
// number of blocks.
struct Tdisksection {
    int32_t offset = 0;
    int32_t length = 0;
    int32_t firstblock = 0;
    int32_t blockcount = 0;
    bool operator==(const Tdisksection&) const = default;
};
using Tdisksections = std::vector<Tdisksection>;

// No disk image of any supported kind comes near this size (the largest, an
// extended DSK of 204 full tracks, stays below 7 MiB); a bigger stream is
// refused before it is read whole.
constexpr size_t maxdiskimagesize = 16u * 1024u * 1024u;

// Result codes shared by the images and the disk formats: 0 success, 1
// cancelled (no message), the others the texts of diskimagemessages.
enum Tdiskresult : uint8_t {
    dr_ok = 0,
    dr_cancelled = 1,
    dr_internalerror = 2,
    dr_unknowndiskformat = 3,
    dr_badimagesize = 4,
    dr_baddirectorysize = 5,
    dr_readerror = 6,
    dr_writeerror = 7,
    dr_unknownformat = 8,
    dr_corrupt = 9,
    dr_badprogramheader = 10,
    dr_badnumarrayheader = 11,
    dr_badalphaarrayheader = 12,
    dr_badbyteheader = 13,
    dr_badcustomheader = 14,
    dr_badprintheader = 15,
    dr_badbrokenheader = 16,
    dr_headerwithoutbody = 17,
    dr_bodywithoutheader = 18,
    dr_lengthmismatch = 19,
    dr_duplicatefile = 20,
    dr_nodiskformat = 21,  // no disk-format record, or one no disk can be made for
    dr_nospace = 22,
    dr_noentries = 23,
    dr_badfilebody = 24,
    dr_badfileinfo = 25,
    dr_unexpectedend = 26,
    dr_illegalsignature = 27,
    dr_toomanyfiles = 28,
    dr_badregisters = 29,
    dr_nomemory48k = 30,
    dr_cannotpushregisters = 31,
    dr_norampages = 32,
    dr_badopentypeheader = 33,
    dr_badfilelength = 34,
    dr_badcreateheader = 35,
    dr_baddirectorycapacity = 36,  // also a subdirectory deeper than the disk model reads
    dr_nosubdirectory = 37,
    dr_badsubdirectorysize = 38,
    dr_samfile = 39,
    dr_beyondimage = 40,  // a catalogue entry puts a file's sectors past the image's bytes
    dr_count
};

// Reads a whole image from the stream into data, refusing one over
// maxdiskimagesize before reading it: dr_badimagesize, dr_readerror or dr_ok
// (data is empty unless the result is dr_ok).
Tdiskresult readimagebytes(TMemoryStream& stream, std::string& data);
// The bytes of block `block` of blocksize bytes in an image held as one byte
// string (TR-DOS and M.G.T. images); false and no bytes for a block that
// lies outside the image, or only partly inside it.
bool readimageblock(std::string_view image, int32_t block, int32_t blocksize, std::string& data);
// Writes a whole image at the stream's position: dr_badimagesize for an
// image never loaded or formatted, dr_writeerror when not all of it went out.
Tdiskresult writeimagebytes(TMemoryStream& stream, const std::string& data);

// The texts of codes dr_internalerror..dr_beyondimage, indexed by code - 2.
// Codes 22, 23 and 40 hold two %d.
extern const std::array<const char*, dr_count - dr_internalerror> diskimagemessages;
// The text of a code as it is shown: empty for 0, 1 and codes without a text;
// codes 22 and 23 get their two numbers (free, then needed), code 40 the track
// and sector the file begins at.
std::string diskimagemessage(int code, int32_t first = 0, int32_t second = 0);

class Tcommondiskfile {
public:
    // With trimzeros, trailing 0 entries of blocks are dropped.
    Tcommondiskfile(std::string body, Tdiskfilestatus status, std::vector<int32_t> blocks, bool trimzeros);
    virtual ~Tcommondiskfile() = default;
    Tcommondiskfile(const Tcommondiskfile&) = delete;
    Tcommondiskfile& operator=(const Tcommondiskfile&) = delete;

    std::string body;
    Tdiskfilestatus status = dfs_intact;
    std::vector<int32_t> blocks;

    virtual void setblock(int32_t index, int32_t value);
    virtual int32_t getblock(int32_t index) const;
    virtual int32_t getblockcount() const;
    virtual void setblockcount(int32_t count, int32_t fill);
    virtual void appendblocks(const Tcommondiskfile& other);
};

class Tcommondiskfiles {
public:
    Tcommondiskfiles() = default;
    virtual ~Tcommondiskfiles() = default;
    Tcommondiskfiles(const Tcommondiskfiles&) = delete;
    Tcommondiskfiles& operator=(const Tcommondiskfiles&) = delete;

    int32_t getcount() const { return static_cast<int32_t>(files.size()); }
    // The file, or none for an index outside the list.
    Tcommondiskfile* getfile(int32_t index) const;

    // Removes entry index. With keep the file is handed back to the caller
    // instead of being freed; out of range does nothing and gives none.
    virtual std::unique_ptr<Tcommondiskfile> deletefile(int32_t index, bool keep);
    // Appends a file the list then owns; answers the new count.
    virtual int32_t addfile(std::unique_ptr<Tcommondiskfile> file);
    // Frees the own files and takes over the other list's files in order; the
    // other list is left empty.
    virtual void takeoverfiles(Tcommondiskfiles& other);

    std::vector<std::unique_ptr<Tcommondiskfile>> files;
};

class Tcommondiskdirectory : public Tcommondiskfiles {
public:
    Tdirectorypropertylist entrystatus;

    // Decodes the directory of the loaded bytes into files and entry states.
    virtual void readdirectory() = 0;
    virtual int32_t getmaxentries() = 0;
    virtual int32_t getdirectoryblocks(int32_t& a, int32_t& b) = 0;
    virtual void getdirectorysections(Tdisksections& sections) = 0;
    // The directory's byte size: pieces areas of piecesize bytes.
    virtual int32_t getdirectorysize(int32_t& pieces, int32_t& piecesize) = 0;
    virtual void getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data) = 0;
    virtual void getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                              bool& valid) = 0;
    virtual int32_t getentrysize() = 0;

    // Resizes the states to count and sets every one to status.
    virtual void setentrystatuscount(int32_t count, Tcommondirentrystatus status);
    virtual void setentrystatus(int32_t index, Tcommondirentrystatus status);
    virtual Tcommondirentrystatus getentrystatus(int32_t index) const;
    virtual int32_t getusedentrycount() const;
    virtual int32_t getusedsize(int32_t unit);
};

class Tcommondiskimage : public Tcommondiskdirectory {
public:
    std::string label;

    virtual Tdiskresult loadfromstream(TMemoryStream& stream) = 0;
    virtual int32_t getsides() = 0;
    virtual int32_t gettracks() = 0;
    virtual int32_t getsectors() = 0;
    virtual int32_t getsectorsize() = 0;
    virtual int32_t getblocksize() = 0;
    virtual int32_t getmaxblocks() = 0;
    virtual int32_t getimagesize() = 0;
    virtual int32_t getreservedtracks() = 0;
    // kind 0: the reserved area; 1: its part that is not directory; 2: the
    // bytes in front of the file data area; other kinds 0.
    virtual int32_t getreservedsize(uint8_t kind) = 0;
    virtual void getreservedsections(Tdisksections& sections) = 0;
    virtual void getimagedata(std::string& data) = 0;
    virtual void setimagedata(const std::string& data) = 0;
    virtual int32_t usesblocks() = 0;
    virtual int32_t getfirstfileblock() = 0;
    virtual bool readblock(int32_t block, std::string& data) = 0;
    virtual int32_t getblockoffset(int32_t block) = 0;
};

// Shared by the images' entry texts: characters outside 32..126 become "?".
std::string printableentrytext(std::string_view text);
// A byte offset that does not fit 32 bits (a forged block number) is -1.
int32_t blockoffset(int64_t base, int64_t block, int64_t blocksize);
// Appends a 32-bit value as four little-endian bytes.
void appendint32(std::string& text, int32_t value);
// The text without its trailing blanks (names in directory entries are
// blank-padded; other bytes are part of the name).
std::string withouttrailingblanks(std::string_view text);
